#pragma once

#include "modbus/ModbusTransport.h"

#include <QModbusDevice>
#include <QVector>

// The Modbus master of the firmware tool's device library: registers read and
// written for a slave id, over a serial line or TCP, with the outcome kept and
// reported as Gripper::ModbusTransport does. It remembers whether it was last
// reported connected, so that each loss of the connection is reported once.
class VKModbusAbstract : public Gripper::ModbusTransport
{
    Q_OBJECT

public:
    explicit VKModbusAbstract(QObject* parent = nullptr);
    ~VKModbusAbstract() override;

    virtual QVector<quint16> readRegisters(quint8 slaveId, quint16 address, quint16 count) = 0;
    virtual bool writeRegisters(quint8 slaveId, quint16 address, const QVector<quint16>& values) = 0;
    virtual void setPortName(const QString& portName) = 0;

    // After a failed transaction, closes and reopens the line; returns whether
    // it opened. False without doing anything when the last error is NoError.
    bool reconnectDeviceOnError();

public slots:
    void onModbusStateChanged(QModbusDevice::State state);

private:
    bool reportedConnected = false;
};
