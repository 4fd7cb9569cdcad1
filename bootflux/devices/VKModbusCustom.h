#pragma once

#include "SleepStrategy.h"
#include "VKModbusAbstract.h"
#include "modbus/ModbusRtuSerialMaster.h"

// Modbus RTU master on a serial port (functions 0x03 and 0x10), with the
// daemon's frames, checks and timing. The wait for a reply is spent in 10 ms
// slices of a waiting strategy (a given one must outlive the transport), and
// ends early when the port reports an error.
class VKModbusCustom : public Gripper::ModbusRtuSerialMaster<VKModbusAbstract>
{
    Q_OBJECT

public:
    VKModbusCustom(const QString& portName, WaitForResponseStrategy& strategy, QObject* parent = nullptr);
    VKModbusCustom(const QString& portName, QObject* parent = nullptr);
    explicit VKModbusCustom(WaitForResponseStrategy& strategy, QObject* parent = nullptr);
    explicit VKModbusCustom(QObject* parent = nullptr);
    ~VKModbusCustom() override;

    QVector<quint16> readRegisters(quint8 slaveId, quint16 address, quint16 count) override;
    bool writeRegisters(quint8 slaveId, quint16 address, const QVector<quint16>& values) override;

protected:
    bool waitForReplySlice(QSerialPort& port) override;

private:
    SleepStrategy ownStrategy;
    WaitForResponseStrategy* strategy;
};
