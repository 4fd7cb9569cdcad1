#pragma once

#include "VKModbusAbstract.h"
#include "modbus/ModbusRtuSerialMaster.h"

namespace Gripper {

// Modbus RTU master on a serial port (functions 0x03 and 0x10). A transaction
// blocks its caller, who waits for the reply while the thread's events, among
// them the port's read notifications, are processed: in slices of at most
// 10 ms, each ended early by incoming bytes, until the whole reply is in or the
// deadline has passed. Used by one thread at a time; a transaction asked for
// while another one waits on the same object is refused with InternalError.
class VKModbusCustom : public ModbusRtuSerialMaster<VKModbusAbstract>
{
    Q_OBJECT

public:
    explicit VKModbusCustom(QObject* parent = nullptr);
    VKModbusCustom(const QString& portName, QObject* parent = nullptr);
    ~VKModbusCustom() override;

    QVector<quint16> readRegisters(quint8 slaveId, quint16 address, quint16 count) override;
    bool writeRegisters(quint8 slaveId, quint16 address, QVector<quint16> values) override;

protected:
    bool waitForReplySlice(QSerialPort& port) override;
};

} // namespace Gripper
