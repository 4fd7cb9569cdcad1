/*
 * Serial RTU master that forwards register reads and writes to the holding-register and
 * multiple-register helpers. It waits for replies in 10 ms slices through a wait strategy.
 * Constructors without a strategy use the object's own one.
 */
#include "VKModbusCustom.h"

namespace {

constexpr int replySliceMs = 10;

} // namespace

VKModbusCustom::VKModbusCustom(const QString& portName, WaitForResponseStrategy& strategy, QObject* parent)
    : ModbusRtuSerialMaster(parent), strategy(&strategy)
{
    setPortName(portName);
}

VKModbusCustom::VKModbusCustom(const QString& portName, QObject* parent)
    : ModbusRtuSerialMaster(parent), strategy(&ownStrategy)
{
    setPortName(portName);
}

VKModbusCustom::VKModbusCustom(WaitForResponseStrategy& strategy, QObject* parent)
    : VKModbusCustom(QString(), strategy, parent)
{
}

VKModbusCustom::VKModbusCustom(QObject* parent) : VKModbusCustom(QString(), parent)
{
}

VKModbusCustom::~VKModbusCustom() = default;

QVector<quint16> VKModbusCustom::readRegisters(quint8 slaveId, quint16 address, quint16 count)
{
    return readHoldingRegisters(slaveId, address, count);
}

bool VKModbusCustom::writeRegisters(quint8 slaveId, quint16 address, const QVector<quint16>& values)
{
    return writeMultipleRegisters(slaveId, address, values);
}

bool VKModbusCustom::waitForReplySlice(QSerialPort& port)
{
    strategy->wait(port, replySliceMs);
    // A slice counts as failed on any port error present after the wait, including one left over
    // from before it.
    return port.error() == QSerialPort::NoError;
}
