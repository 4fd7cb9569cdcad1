#pragma once

#include "modbus/ModbusConstraints.h"

#include <QString>

namespace Gripper {

// Chooses the reply timing of a port from its name.
class ModbusConstraintsFactory
{
public:
    virtual ~ModbusConstraintsFactory() = default;

    ModbusConstraints getModbusConstraints(const QString& portName) const;

    // The serial converter of the maker's camera device answers slowly.
    static bool isVeltrikLenvioSerialConverter(const QString& portName);
    static bool isSimulatedPort(const QString& portName);
};

} // namespace Gripper
