#pragma once

#include "ModbusConstraints.h"

#include <QModbusDevice>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QVector>

namespace Gripper {

// A Modbus master as the device classes see it. Every transaction stores its
// outcome and reports it through errorOccurred, success included; failures
// return an empty vector or false and never throw.
class VKModbusAbstract : public QObject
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

    explicit VKModbusAbstract(QObject* parent = nullptr);
    ~VKModbusAbstract() override;

    virtual bool connectToDevice() = 0;
    virtual void disconnectFromDevice() = 0;
    virtual bool isConnected() = 0;
    virtual QString getPortName() const = 0;
    virtual QVector<quint16> readRegisters(quint8 slaveId, quint16 address, quint16 count) = 0;
    virtual bool writeRegisters(quint8 slaveId, quint16 address, QVector<quint16> values) = 0;
    virtual void setBaudRate(QSerialPort::BaudRate baudRate) = 0;

    VKModbusError error() const;
    QString errorString() const;
    void setError(VKModbusError error);
    void clearError();

    ModbusConstraints getConstraints() const;
    void setConstraints(const ModbusConstraints& constraints);

signals:
    void errorOccurred(Gripper::VKModbusAbstract::VKModbusError error);
    void connected();
    void disconnected();

public slots:
    void onModbusStateChanged(QModbusDevice::State state);

private:
    ModbusConstraints constraints;
    VKModbusError lastError;
};

} // namespace Gripper
