/*
 * Checks the gripper's conversions between percent, millimeters and the 0 to 255 raw scale, using
 * parameterized cases and a few fixed ones. The percent and rounding cases pin how halves, tiny
 * values, NaN, infinities and values beyond sixteen bits come out. The millimeter cases use a
 * GripperLimits of two norms and two openings, as the case names call them. They pin the clamping
 * and what happens when equal limits leave the slope undefined.
 */
#include "service/GripperUnitConversions.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Gripper;

namespace {

const float infinity = std::numeric_limits<float>::infinity();
// Norms 100 and 0 over openings 0 and 85 mm. Closed is raw 255 and open is raw 0, so 17 mm gives
// 255 × (1 − 17/85) = 204, and raw 51 gives 85 × (1 − 51/255) = 68.
const GripperLimits fingers(100, 0, 0, 85);

struct PercentToRawCase
{
    float percent;
    quint16 raw;
};

struct MillimeterToRawCase
{
    const char* name;
    float millimeters;
    GripperLimits limits;
    quint8 raw;
};

struct RawToMillimeterCase
{
    const char* name;
    int raw;
    GripperLimits limits;
    float millimeters;
};

class PercentToRawTest : public ::testing::TestWithParam<PercentToRawCase>
{
};

class MillimeterToRawTest : public ::testing::TestWithParam<MillimeterToRawCase>
{
};

class RawToMillimeterTest : public ::testing::TestWithParam<RawToMillimeterCase>
{
};

} // namespace

TEST_P(PercentToRawTest, RoundsHalvesAwayFromZero)
{
    EXPECT_EQ(findGripperScaledValueFromPercentageNorm(GetParam().percent), GetParam().raw);
}

// 50 % is 127.5 on the raw scale and rounds up to 128. 0.19 % is 0.48 and gives 0, while 0.2 % is
// 0.51 and gives 1. NaN and infinity both give 0.
INSTANTIATE_TEST_SUITE_P(Percent, PercentToRawTest,
                         ::testing::Values(PercentToRawCase{50, 128}, PercentToRawCase{100, 255},
                                           PercentToRawCase{0, 0}, PercentToRawCase{0.19f, 0},
                                           PercentToRawCase{0.2f, 1}, PercentToRawCase{NAN, 0},
                                           PercentToRawCase{infinity, 0}));

TEST(GripperUnitConversionsTest, PercentFromRawIsSinglePrecision)
{
    // The exact comparisons pin the float result, as 128 × 100 / 255 = 50.196079.
    EXPECT_EQ(findPercentageNormFromGripperValue(255), 100.0f);
    EXPECT_EQ(findPercentageNormFromGripperValue(128), 50.196079f);
    EXPECT_EQ(findPercentageNormFromGripperValue(0), 0.0f);
}

TEST(GripperUnitConversionsTest, RoundingKeepsTheLowSixteenBits)
{
    // 65543 keeps only its low sixteen bits, 7, and −2.5 rounds to −3 before the cast to sixteen
    // bits. 3e9 and negative infinity are expected to give 0.
    EXPECT_EQ(roundToNearestInteger(2.5f), 3);
    EXPECT_EQ(roundToNearestInteger(-2.5f), static_cast<quint16>(-3));
    EXPECT_EQ(roundToNearestInteger(65536.0f + 7), 7);
    EXPECT_EQ(roundToNearestInteger(3e9f), 0);
    EXPECT_EQ(roundToNearestInteger(-infinity), 0);
}

TEST_P(MillimeterToRawTest, ClampsToTheRawScale)
{
    const MillimeterToRawCase& c = GetParam();
    EXPECT_EQ(getGripperScaledValueFromValueInMm(c.millimeters, c.limits), c.raw);
}

// Openings past the open limit or below the closed one clamp to raw 0 or 255, and NaN gives 0.
// With both norms 40, any opening maps to 40 % of the scale: 255 × 0.4 = 102.
INSTANTIATE_TEST_SUITE_P(
    Millimeters, MillimeterToRawTest,
    ::testing::Values(MillimeterToRawCase{"Closed", 0, fingers, 255}, MillimeterToRawCase{"Opened", 85, fingers, 0},
                      MillimeterToRawCase{"Between", 17, fingers, 204},
                      MillimeterToRawCase{"BeyondOpened", 100, fingers, 0},
                      MillimeterToRawCase{"BelowClosed", -5, fingers, 255},
                      MillimeterToRawCase{"InchesOfOpened", 3.3464568f * millimetersPerInch, fingers, 0},
                      MillimeterToRawCase{"NotANumber", NAN, fingers, 0},
                      // Equal openings make the slope infinite: the side decides.
                      MillimeterToRawCase{"EqualMmBelow", 9, GripperLimits(100, 0, 10, 10), 0},
                      MillimeterToRawCase{"EqualMmAbove", 11, GripperLimits(100, 0, 10, 10), 255},
                      MillimeterToRawCase{"EqualMmOnThem", 10, GripperLimits(100, 0, 10, 10), 0},
                      MillimeterToRawCase{"AllEqual", 10, GripperLimits(50, 50, 10, 10), 0},
                      MillimeterToRawCase{"EqualNorms", 3, GripperLimits(40, 40, 0, 85), 102}),
    [](const ::testing::TestParamInfo<MillimeterToRawCase>& info) { return std::string(info.param.name); });

TEST_P(RawToMillimeterTest, ClampsBetweenTheLimits)
{
    const RawToMillimeterCase& c = GetParam();
    EXPECT_EQ(findMillimeterValueFromScaledGripperValue(c.raw, c.limits), c.millimeters);
}

// Raw 300 lies past the scale and clamps to the closed opening, 0 mm. Equal norms send raw 255 to
// 0 mm and raw 0 to 85 mm.
INSTANTIATE_TEST_SUITE_P(
    Raw, RawToMillimeterTest,
    ::testing::Values(RawToMillimeterCase{"Open", 0, fingers, 85}, RawToMillimeterCase{"Closed", 255, fingers, 0},
                      RawToMillimeterCase{"Middle", 51, fingers, 68},
                      RawToMillimeterCase{"BeyondScale", 300, fingers, 0},
                      // Equal norms make the slope infinite: clamped to a limit, or 0 when undefined.
                      RawToMillimeterCase{"EqualNormsAbove", 255, GripperLimits(40, 40, 0, 85), 0},
                      RawToMillimeterCase{"EqualNormsBelow", 0, GripperLimits(40, 40, 0, 85), 85},
                      RawToMillimeterCase{"AllEqual", 0, GripperLimits(0, 0, 10, 10), 0},
                      RawToMillimeterCase{"NotANumberLimit", 0, GripperLimits(NAN, 0, 0, 85), 0}),
    [](const ::testing::TestParamInfo<RawToMillimeterCase>& info) { return std::string(info.param.name); });

TEST(GripperUnitConversionsTest, OpenFingersInInches)
{
    // The open width, converted to inches, must match within float tolerance the inch value that
    // InchesOfOpened turns back into millimeters.
    EXPECT_FLOAT_EQ(findMillimeterValueFromScaledGripperValue(0, fingers) / millimetersPerInch, 3.3464568f);
}
