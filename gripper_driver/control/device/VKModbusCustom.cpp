#include "VKModbusCustom.h"

#include "qt/EventLoopWaits.h"

#include <chrono>

namespace Gripper {

namespace {

constexpr std::chrono::milliseconds replySlice{10};

} // namespace

VKModbusCustom::VKModbusCustom(QObject* parent) : ModbusRtuSerialMaster(parent)
{
}

VKModbusCustom::VKModbusCustom(const QString& portName, QObject* parent) : ModbusRtuSerialMaster(parent)
{
    setPortName(portName);
}

VKModbusCustom::~VKModbusCustom() = default;

QVector<quint16> VKModbusCustom::readRegisters(quint8 slaveId, quint16 address, quint16 count)
{
    return readHoldingRegisters(slaveId, address, count);
}

bool VKModbusCustom::writeRegisters(quint8 slaveId, quint16 address, QVector<quint16> values)
{
    return writeMultipleRegisters(slaveId, address, values);
}

bool VKModbusCustom::waitForReplySlice(QSerialPort& port)
{
    // Each slice ends early when bytes come in, so a complete reply is taken at once.
    qWaitForSignalWhileProcessingEvents(&port, &QSerialPort::readyRead, replySlice);
    return true;
}

} // namespace Gripper
