/*
 * Checks GripperLimits, which holds a closed and an opened position both as a norm and in
 * millimetres. Also checks its range-check helpers and the factory that builds limits from a flat
 * list of values.
 */
#include "GripperLimitsFactory.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Gripper;

namespace {

struct RefusedCase
{
    double closedNorm, openedNorm, closedMm, openedMm;
    std::string message;
};

class RefusedLimitsTest : public ::testing::TestWithParam<RefusedCase>
{
};

} // namespace

TEST(GripperLimitsTest, BoundsBelongToTheRangesInEitherDirection)
{
    // Arguments are closed norm, opened norm, closed mm, opened mm. The ends 0 and 100, and 0 and
    // 1000, are accepted, and closed may be larger than opened.
    const GripperLimits a(0, 100, 0, 1000);
    const GripperLimits b(100, 0, 1000, 0);
    EXPECT_EQ(a.closedNorm(), 0);
    EXPECT_EQ(a.openedNorm(), 100);
    EXPECT_EQ(a.closedMm(), 0);
    EXPECT_EQ(a.openedMm(), 1000);
    EXPECT_EQ(b.closedNorm(), 100);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == GripperLimits(0, 100, 0, 1000));
    // NaN passes the range check, and because NaN never equals itself, two such limits compare
    // unequal.
    EXPECT_FALSE(GripperLimits(NAN, 0, 0, 0) == GripperLimits(NAN, 0, 0, 0));
}

TEST_P(RefusedLimitsTest, ThrowsTheFirstFailingValuesMessage)
{
    const RefusedCase& c = GetParam();
    try {
        GripperLimits(c.closedNorm, c.openedNorm, c.closedMm, c.openedMm);
        FAIL() << "nothing thrown";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// Values are checked in argument order and the first failure is thrown. So closed norm 150 with
// opened mm 2000 reports the norm.
INSTANTIATE_TEST_SUITE_P(Ranges, RefusedLimitsTest,
                         ::testing::Values(RefusedCase{100.5, 0, 0, 0, "closed norm must be between 0 and 100."},
                                           RefusedCase{0, -0.1, 0, 0, "opened norm must be between 0 and 100."},
                                           RefusedCase{0, 0, -1, 0, "closed mm must be between 0 and 1000."},
                                           RefusedCase{0, 0, 0, 1000.01, "opened mm must be between 0 and 1000."},
                                           RefusedCase{150, 0, 0, 2000, "closed norm must be between 0 and 100."}));

TEST(GripperLimitsTest, RangeCheckHelpers)
{
    EXPECT_EQ(checkValueIsInRange(5, 0, 10, "m"), 5);
    EXPECT_TRUE(std::isnan(checkValueIsInRange(NAN, 0, 10, "m")));
    EXPECT_THROW(checkValueIsInRange(11, 0, 10, "m"), std::out_of_range);
    // The message format fills printf-style %d placeholders.
    EXPECT_EQ(format_range_exception_message("x %d to %d.", -2, 30), "x -2 to 30.");
}

TEST(GripperLimitsFactoryTest, BuildsFromGroupsOfFourValues)
{
    const GripperLimitsFactory factory;
    // Two groups of four values, each passed to the constructor in order.
    const std::vector<double> values{100, 0, 0, 85, 90, 10, 5, 50};
    const std::vector<GripperLimits> two = factory.createFromRawVectors(values, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], GripperLimits(100, 0, 0, 85));
    EXPECT_EQ(two[1], GripperLimits(90, 10, 5, 50));
    // Values beyond the requested number of groups are ignored.
    const std::vector<GripperLimits> one = factory.createFromRawVectors(values, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], GripperLimits(100, 0, 0, 85));
    EXPECT_TRUE(factory.createFromRawVectors({}, 0).empty());
}

TEST(GripperLimitsFactoryTest, RefusesTooFewOrOutOfRangeValues)
{
    const GripperLimitsFactory factory;
    // Five values cannot fill two groups, and 101 is outside the norm range.
    EXPECT_THROW(factory.createFromRawVectors({100, 0, 0, 85, 90}, 2), std::out_of_range);
    EXPECT_THROW(factory.createFromRawVectors({}, 1), std::out_of_range);
    EXPECT_THROW(factory.createFromRawVectors({100, 0, 0, 85, 101, 0, 0, 0}, 2), std::out_of_range);
}
