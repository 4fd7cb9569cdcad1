/*
 * Turns Qt Modbus state changes into the connected and disconnected signals; the connecting and
 * closing states emit nothing.
 */
#include "VKModbusAbstract.h"

namespace Gripper {

VKModbusAbstract::VKModbusAbstract(QObject* parent) : ModbusTransport(ModbusConstraints(20, 10, 2), parent)
{
}

VKModbusAbstract::~VKModbusAbstract() = default;

void VKModbusAbstract::onModbusStateChanged(QModbusDevice::State state)
{
    if (state == QModbusDevice::UnconnectedState)
        emit disconnected();
    else if (state == QModbusDevice::ConnectedState)
        emit connected();
}

} // namespace Gripper
