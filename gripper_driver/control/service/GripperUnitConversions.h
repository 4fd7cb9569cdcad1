#pragma once

#include "GripperLimits.h"

#include <QtGlobal>

namespace Gripper {

// Conversions between the gripper's 0..255 position scale (0 open, 255
// closed), percent of travel and finger opening in millimetres or inches.
// The arithmetic is single precision, as on the gripper's own side; limits
// whose closed and opened values are equal give defined results, never a fault.

extern const float millimetersPerInch;

// Halves away from zero, keeping the low 16 bits; a value that is not a
// number or does not fit an int gives 0.
quint16 roundToNearestInteger(float value);

float findPercentageNormFromGripperValue(int raw);
quint16 findGripperScaledValueFromPercentageNorm(float percent);

// Clamped to 0..255: plus infinity gives 255, minus infinity 0, no number 0.
quint8 getGripperScaledValueFromValueInMm(float millimeters, const GripperLimits& limits);

// Clamped between the limits' closed and opened openings; no number gives 0.
float findMillimeterValueFromScaledGripperValue(int raw, const GripperLimits& limits);

} // namespace Gripper
