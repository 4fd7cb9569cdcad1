/*
 * Makes a gripper on the given transport. Construction probes the device's identity, so the caller
 * must check error().
 */
#include "VK2FingerGripperFactory.h"

namespace Gripper {

std::unique_ptr<VK2FingerGripper> VK2FingerGripperFactory::createGripper(const std::shared_ptr<VKModbusCustom>& modbus,
                                                                         quint8 slaveId) const
{
    return std::make_unique<VK2FingerGripper>(modbus, slaveId);
}

} // namespace Gripper
