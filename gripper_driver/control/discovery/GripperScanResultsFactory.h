#pragma once

namespace Gripper {

// Held by the scanner so that results could be made elsewhere; the scanner
// creates its results itself.
class GripperScanResultsFactory
{
public:
    virtual ~GripperScanResultsFactory() = default;
};

} // namespace Gripper
