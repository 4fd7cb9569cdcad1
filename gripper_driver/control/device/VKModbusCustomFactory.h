#pragma once

#include "ModbusConstraintsFactory.h"
#include "VKModbusCustom.h"

#include <memory>

namespace Gripper {

// Builds an unopened transport for a named port, with that port's timing.
class VKModbusCustomFactory
{
public:
    virtual ~VKModbusCustomFactory() = default;

    std::shared_ptr<VKModbusCustom> createModbus(const QString& portName, QSerialPort::BaudRate baudRate) const;

private:
    ModbusConstraintsFactory constraintsFactory;
};

} // namespace Gripper
