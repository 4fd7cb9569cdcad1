#pragma once

#include <string>

namespace Gripper {

// printf-style formatting of a range message with its two bounds; an
// encoding error gives an empty text.
std::string format_range_exception_message(const std::string& format, int min, int max);

// Returns value, or throws std::out_of_range(message) when it lies outside
// [min, max]. NaN passes.
double checkValueIsInRange(double value, double min, double max, const std::string& message);

extern const std::string closedNormRangeMessage;
extern const std::string openedNormRangeMessage;
extern const std::string closedMmRangeMessage;
extern const std::string openedMmRangeMessage;

// Which percent of travel and which finger opening in millimetres a gripper
// has when fully closed and fully opened.
class GripperLimits
{
public:
    // Throws std::out_of_range for the first value outside its range.
    GripperLimits(double closedNorm, double openedNorm, double closedMm, double openedMm);

    double closedNorm() const;
    double openedNorm() const;
    double closedMm() const;
    double openedMm() const;

    bool operator==(const GripperLimits& other) const;
    bool operator!=(const GripperLimits& other) const;

    static double checkClosedNormValueRange(double value);
    static double checkOpenedNormValueRange(double value);
    static double checkClosedMmValueRange(double value);
    static double checkOpenedMmValueRange(double value);

private:
    double closedNormValue;
    double openedNormValue;
    double closedMmValue;
    double openedMmValue;
};

} // namespace Gripper
