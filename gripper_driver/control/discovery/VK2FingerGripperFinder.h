#pragma once

#include "device/VK2FingerGripper.h"

#include <QVector>
#include <memory>
#include <vector>

namespace Gripper {

// Probes the slave ids grippers use on one port.
class VK2FingerGripperFinder
{
public:
    static const QVector<quint16> __slaveIdsToScan;

    virtual ~VK2FingerGripperFinder() = default;

    // Connects the transport if needed; returns the grippers that answered, in probe order.
    std::vector<std::shared_ptr<VK2FingerGripper>> scanPort(const std::shared_ptr<VKModbusAbstract>& modbus) const;
};

} // namespace Gripper
