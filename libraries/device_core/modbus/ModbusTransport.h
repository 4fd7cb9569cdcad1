#pragma once

#include "ModbusConstraints.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

namespace Gripper {

// What every Modbus transport shares, the daemon's and the firmware tool's: the
// error of the last transaction with its report, the reply timing, and the
// operations on the line. Every transaction stores its outcome and reports it
// through errorOccurred, success included; failures return an empty vector or
// false and never throw.
class ModbusTransport : public QObject
{
    Q_OBJECT

public:
    enum VKModbusError
    {
        NoError = 0,
        TimeoutError = 1,
        BadCrcError = 2,
        NotConnectedError = 3,
        InvalideError = 4,
        InternalError = 5,
    };
    Q_ENUM(VKModbusError)

    ~ModbusTransport() override;

    virtual bool connectToDevice() = 0;
    virtual void disconnectFromDevice() = 0;
    virtual bool isConnected() const = 0;
    virtual QString getPortName() const = 0;
    virtual void setBaudRate(QSerialPort::BaudRate baudRate) = 0;

    // Stores the outcome and emits errorOccurred with it, on every call.
    virtual void setError(VKModbusError error);
    VKModbusError error() const;
    QString errorString() const;
    // Stores NoError without a signal.
    void clearError();

    ModbusConstraints getConstraints() const;
    void setConstraints(const ModbusConstraints& constraints);

signals:
    void errorOccurred(Gripper::ModbusTransport::VKModbusError error);
    void connected();
    void disconnected();

protected:
    ModbusTransport(const ModbusConstraints& constraints, QObject* parent);

private:
    ModbusConstraints constraints;
    VKModbusError lastError;
};

} // namespace Gripper
