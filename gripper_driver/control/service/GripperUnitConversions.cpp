/*
 * Converts between the gripper's raw 0..255 position, percent of travel and millimetres.
 * Millimetres map to percent along the straight line through the limits' closed and opened points,
 * and percent maps to raw by the factor 255/100. Each step is done in float, and the rounding and
 * clamping here keep any input to a bounded, defined result.
 */
#include "GripperUnitConversions.h"

#include <cmath>

namespace Gripper {

// Defined outside the anonymous namespace because the header declares it extern for other files.
const float millimetersPerInch = 25.4f;

namespace {

const float percentScale = 100.0f;
const float rawScale = 255.0f;
// 2^31, the first float an int cannot hold.
const float intLimit = 2147483648.0f;

// Slope of the line through (fromA, toA) and (fromB, toB), single precision.
float slope(double toA, double toB, double fromA, double fromB)
{
    return (static_cast<float>(toA) - static_cast<float>(toB)) / (static_cast<float>(fromA) - static_cast<float>(fromB));
}

} // namespace

quint16 roundToNearestInteger(float value)
{
    const float rounded = std::round(value);
    // Written as a negated less-than so that NaN, for which every comparison is false, also
    // returns 0, along with values of 2^31 or more in size.
    if (!(std::fabs(rounded) < intLimit))
        return 0;
    // Casting through int keeps the low 16 bits: for example, -1 becomes 65535.
    return static_cast<quint16>(static_cast<int>(rounded));
}

float findPercentageNormFromGripperValue(int raw)
{
    return static_cast<float>(raw) * percentScale / rawScale;
}

quint16 findGripperScaledValueFromPercentageNorm(float percent)
{
    // Example: 50 percent gives 127.5, which rounds away from zero to 128.
    const float raw = percent / percentScale * rawScale;
    return roundToNearestInteger(raw);
}

quint8 getGripperScaledValueFromValueInMm(float millimeters, const GripperLimits& limits)
{
    // Example: with closed at 0 mm and 100 percent, and opened at 100 mm and 0 percent, the slope
    // is -1, so 25 mm gives 75 percent and raw 191.25, which rounds to 191. Equal norms or equal
    // openings make a division by zero, giving infinity or NaN, which the checks below clamp.
    const float normPerMm = slope(limits.closedNorm(), limits.openedNorm(), limits.closedMm(), limits.openedMm());
    const float norm = static_cast<float>(limits.closedNorm()) + normPerMm * (millimeters - static_cast<float>(limits.closedMm()));
    const float raw = norm * rawScale / percentScale;
    // These comparisons run before any cast: infinities are clamped here, and NaN fails both and
    // reaches roundToNearestInteger, which turns it into 0.
    if (raw >= rawScale)
        return 255;
    if (raw <= 0.0f)
        return 0;
    return static_cast<quint8>(roundToNearestInteger(raw));
}

float findMillimeterValueFromScaledGripperValue(int raw, const GripperLimits& limits)
{
    const float percent = findPercentageNormFromGripperValue(raw);
    const float mmPerNorm = slope(limits.closedMm(), limits.openedMm(), limits.closedNorm(), limits.openedNorm());
    const float millimeters = static_cast<float>(limits.closedMm()) + mmPerNorm * (percent - static_cast<float>(limits.closedNorm()));
    // Limits whose norms or openings are equal can give NaN through 0/0 or infinity times 0; a
    // plain infinity falls to one of the clamps below.
    if (std::isnan(millimeters))
        return 0.0f;
    if (millimeters >= static_cast<float>(limits.openedMm()))
        return static_cast<float>(limits.openedMm());
    if (millimeters <= static_cast<float>(limits.closedMm()))
        return static_cast<float>(limits.closedMm());
    return millimeters;
}

} // namespace Gripper
