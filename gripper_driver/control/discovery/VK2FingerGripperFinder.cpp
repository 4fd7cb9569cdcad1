/*
 * Probes each listed slave id by building a gripper on it, and keeps those whose construction left
 * NoError.
 */
#include "VK2FingerGripperFinder.h"

namespace Gripper {

// Probe order is id 9 first, then 2, 3 and 4; the results keep this order.
const QVector<quint16> VK2FingerGripperFinder::__slaveIdsToScan = {9, 2, 3, 4};

std::vector<std::shared_ptr<VK2FingerGripper>> VK2FingerGripperFinder::scanPort(
    const std::shared_ptr<VKModbusAbstract>& modbus) const
{
    std::vector<std::shared_ptr<VK2FingerGripper>> found;
    if (!modbus->isConnected() && !modbus->connectToDevice())
        return found;
    for (quint16 slaveId : __slaveIdsToScan) {
        auto gripper = std::make_shared<VK2FingerGripper>(modbus, slaveId);
        if (gripper->error() == VKDeviceBase::NoError)
            found.push_back(gripper);
    }
    return found;
}

} // namespace Gripper
