/*
 * Base Modbus master that rebuilds the line after a failed transaction and turns state changes
 * into connected and disconnected signals.
 */
#include "VKModbusAbstract.h"

VKModbusAbstract::VKModbusAbstract(QObject* parent) : ModbusTransport(Gripper::ModbusConstraints(100, 10, 4), parent)
{
}

VKModbusAbstract::~VKModbusAbstract() = default;

bool VKModbusAbstract::reconnectDeviceOnError()
{
    if (error() == NoError)
        return false;
    disconnectFromDevice();
    return connectToDevice();
}

void VKModbusAbstract::onModbusStateChanged(QModbusDevice::State state)
{
    if (state == QModbusDevice::ConnectedState) {
        reportedConnected = true;
        emit connected();
    } else if (reportedConnected) {
        reportedConnected = false;
        emit disconnected();
    }
}
