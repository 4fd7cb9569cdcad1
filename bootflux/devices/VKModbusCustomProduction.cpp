#include "VKModbusCustomProduction.h"

VKModbusCustomProduction::VKModbusCustomProduction(const QString& portName, WaitForResponseStrategy& strategy,
                                                   QObject* parent)
    : VKModbusCustom(portName, strategy, parent)
{
}

VKModbusCustomProduction::VKModbusCustomProduction(const QString& portName, QObject* parent)
    : VKModbusCustom(portName, parent)
{
}

VKModbusCustomProduction::VKModbusCustomProduction(QObject* parent) : VKModbusCustom(parent)
{
}

void VKModbusCustomProduction::setError(VKModbusError error)
{
    VKModbusCustom::setError(error);
    reconnectDeviceOnError();
}
