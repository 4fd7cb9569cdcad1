#pragma once

#include "GripperLimits.h"

#include <vector>

namespace Gripper {

// Builds gripper limits from the parameters of the front-ends' move and
// position requests.
class GripperLimitsFactory
{
public:
    virtual ~GripperLimitsFactory() = default;

    GripperLimits create(double closedNorm, double openedNorm, double closedMm, double openedMm) const;

    // count limits from consecutive groups of four values; throws
    // std::out_of_range for a value out of range or too few values.
    std::vector<GripperLimits> createFromRawVectors(const std::vector<double>& values, unsigned count) const;
};

} // namespace Gripper
