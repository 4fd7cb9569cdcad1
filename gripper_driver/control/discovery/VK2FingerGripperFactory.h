#pragma once

#include "device/VK2FingerGripper.h"
#include "device/VKModbusCustom.h"

#include <memory>

namespace Gripper {

// Creates one gripper object on a given transport; the caller checks its error.
class VK2FingerGripperFactory
{
public:
    virtual ~VK2FingerGripperFactory() = default;

    std::unique_ptr<VK2FingerGripper> createGripper(const std::shared_ptr<VKModbusCustom>& modbus,
                                                    quint8 slaveId) const;
};

} // namespace Gripper
