/*
 * Validates and holds a gripper's four limits: travel in percent from 0 to 100 and finger opening
 * in millimetres from 0 to 1000. The range messages are formatted once, when the program starts,
 * from the same bounds the checks use. The constructor passes each value through its static check,
 * so an invalid GripperLimits can never be built.
 */
#include "GripperLimits.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace Gripper {

namespace {

constexpr int maxNorm = 100;
constexpr int maxMm = 1000;

} // namespace

std::string format_range_exception_message(const std::string& format, int min, int max)
{
    // The first snprintf gets no buffer and only measures the text. For the closed norm message
    // with bounds 0 and 100, it returns the length of "closed norm must be between 0 and 100."
    // without the terminator.
    const int length = std::snprintf(nullptr, 0, format.c_str(), min, max);
    if (length < 0)
        return {};
    // One extra byte holds the NUL that snprintf writes. The returned string is cut back to length
    // so the NUL is not part of it.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), min, max);
    return std::string(text.data(), static_cast<size_t>(length));
}

const std::string closedNormRangeMessage =
    format_range_exception_message("closed norm must be between %d and %d.", 0, maxNorm);
const std::string openedNormRangeMessage =
    format_range_exception_message("opened norm must be between %d and %d.", 0, maxNorm);
const std::string closedMmRangeMessage = format_range_exception_message("closed mm must be between %d and %d.", 0, maxMm);
const std::string openedMmRangeMessage = format_range_exception_message("opened mm must be between %d and %d.", 0, maxMm);

double checkValueIsInRange(double value, double min, double max, const std::string& message)
{
    // Both bounds are inclusive: 0 and 100 pass a norm check, and 100.5 throws.
    if (min > value || value > max)
        throw std::out_of_range(message);
    return value;
}

// Members are initialised in declaration order, which is the order of the checks. So when several
// values are wrong, the closed norm is reported first.
GripperLimits::GripperLimits(double closedNorm, double openedNorm, double closedMm, double openedMm)
    : closedNormValue(checkClosedNormValueRange(closedNorm)),
      openedNormValue(checkOpenedNormValueRange(openedNorm)),
      closedMmValue(checkClosedMmValueRange(closedMm)),
      openedMmValue(checkOpenedMmValueRange(openedMm))
{
}

double GripperLimits::closedNorm() const
{
    return closedNormValue;
}

double GripperLimits::openedNorm() const
{
    return openedNormValue;
}

double GripperLimits::closedMm() const
{
    return closedMmValue;
}

double GripperLimits::openedMm() const
{
    return openedMmValue;
}

bool GripperLimits::operator==(const GripperLimits& other) const
{
    // Values are compared exactly, with no tolerance.
    return closedNormValue == other.closedNormValue && openedNormValue == other.openedNormValue &&
           closedMmValue == other.closedMmValue && openedMmValue == other.openedMmValue;
}

bool GripperLimits::operator!=(const GripperLimits& other) const
{
    return !(*this == other);
}

double GripperLimits::checkClosedNormValueRange(double value)
{
    return checkValueIsInRange(value, 0, maxNorm, closedNormRangeMessage);
}

double GripperLimits::checkOpenedNormValueRange(double value)
{
    return checkValueIsInRange(value, 0, maxNorm, openedNormRangeMessage);
}

double GripperLimits::checkClosedMmValueRange(double value)
{
    return checkValueIsInRange(value, 0, maxMm, closedMmRangeMessage);
}

double GripperLimits::checkOpenedMmValueRange(double value)
{
    return checkValueIsInRange(value, 0, maxMm, openedMmRangeMessage);
}

} // namespace Gripper
