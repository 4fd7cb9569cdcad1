/*
 * Checks retry, which calls its function up to count times and stops at the first true result; a
 * count of zero or below makes no call and yields false.
 */
#include "device/Retry.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Gripper;

namespace {

struct RetryRow
{
    int count;
    int succeedOnCall;
    bool expected;
    int expectedCalls;
};

class RetryTest : public testing::TestWithParam<RetryRow>
{
};

TEST_P(RetryTest, StopsAtTheFirstSuccess)
{
    int calls = 0;
    const bool result = retry([&] { return ++calls == GetParam().succeedOnCall; }, GetParam().count);
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_EQ(calls, GetParam().expectedCalls);
}

INSTANTIATE_TEST_SUITE_P(Counts, RetryTest,
                         testing::Values(RetryRow{0, 1, false, 0}, RetryRow{-1, 1, false, 0}, RetryRow{1, 1, true, 1},
                                         RetryRow{3, 2, true, 2}, RetryRow{3, 4, false, 3}));

// Three failing attempts leave room for two pauses, and the total must fall between 100 and 150
// ms.
TEST(RetryPauseTest, PausesBetweenAttemptsButNotAfterTheLast)
{
    QElapsedTimer clock;
    clock.start();
    retry([] { return false; }, 3);
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_LT(clock.elapsed(), 150);
}

} // namespace
