#pragma once

#include "device/VK2FingerGripper.h"
#include "device/VKModbusCustom.h"

#include <QMap>
#include <memory>

namespace Gripper {

// What a scan found: the transport of the scanned port (left open when grippers
// answered on it) and the grippers keyed by slave id.
struct GripperScanResults
{
    std::shared_ptr<VKModbusCustom> modbus;
    QMap<quint8, std::shared_ptr<VK2FingerGripper>> grippers;
};

} // namespace Gripper
