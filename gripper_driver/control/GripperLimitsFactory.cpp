/*
 * Turns raw numbers into validated GripperLimits. It builds either one set at a time, or count
 * sets read from a flat array in groups of closed norm, opened norm, closed mm and opened mm.
 */
#include "GripperLimitsFactory.h"

#include <stdexcept>

namespace Gripper {

namespace {

constexpr size_t valuesPerLimits = 4;

} // namespace

GripperLimits GripperLimitsFactory::create(double closedNorm, double openedNorm, double closedMm,
                                           double openedMm) const
{
    return GripperLimits(closedNorm, openedNorm, closedMm, openedMm);
}

std::vector<GripperLimits> GripperLimitsFactory::createFromRawVectors(const std::vector<double>& values,
                                                                      unsigned count) const
{
    // Dividing first avoids overflow in valuesPerLimits * count. For example, 9 values make 2 full
    // groups: enough for count 2 but not for 3, and the leftover value is ignored.
    if (values.size() / valuesPerLimits < count)
        throw std::out_of_range("expected " + std::to_string(valuesPerLimits * count) + " limit values, got " +
                                std::to_string(values.size()));
    std::vector<GripperLimits> limits;
    limits.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t first = valuesPerLimits * i;
        // Each group is validated as it is built, so an out-of-range value throws and the limits
        // made so far are discarded.
        limits.push_back(create(values[first], values[first + 1], values[first + 2], values[first + 3]));
    }
    return limits;
}

} // namespace Gripper
