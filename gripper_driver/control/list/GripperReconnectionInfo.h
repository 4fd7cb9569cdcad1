#pragma once

#include <QString>
#include <vector>

namespace Gripper {

// Where and which grippers a forced reconnection expects: an empty port name
// accepts any port, an empty id list any gripper.
struct GripperReconnectionInfo
{
    QString portName;
    std::vector<quint8> expectedSlaveIds;
};

} // namespace Gripper
