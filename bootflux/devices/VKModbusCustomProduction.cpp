/*
 * Hands every error that the base transport records on to reconnectDeviceOnError(), and calls it
 * once at construction as well; the transaction that failed is not sent again.
 */
#include "VKModbusCustomProduction.h"

VKModbusCustomProduction::VKModbusCustomProduction(const QString& portName, WaitForResponseStrategy& strategy,
                                                   QObject* parent)
    : VKModbusCustom(portName, strategy, parent)
{
    reconnectDeviceOnError();
}

VKModbusCustomProduction::VKModbusCustomProduction(const QString& portName, QObject* parent)
    : VKModbusCustom(portName, parent)
{
    reconnectDeviceOnError();
}

VKModbusCustomProduction::VKModbusCustomProduction(QObject* parent) : VKModbusCustom(parent)
{
    reconnectDeviceOnError();
}

void VKModbusCustomProduction::setError(VKModbusError error)
{
    VKModbusCustom::setError(error);
    // Runs only after the base has stored the error, so the reconnection sees the error of the
    // transaction that just ended.
    reconnectDeviceOnError();
}
