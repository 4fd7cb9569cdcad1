/*
 * Checks that SignalWaiter::update emits triggerUpdate, and that VkTimer takes a chrono interval,
 * fires once when single-shot and stays silent after stop().
 */
#include "qt/SignalWaiter.h"
#include "qt/VkTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(SignalWaiterTest, UpdateTriggersAnUpdate)
{
    SignalWaiter waiter;
    QSignalSpy triggered(&waiter, &SignalWaiter::triggerUpdate);
    waiter.update();
    // Counted without any wait, so the signal is emitted inside update itself.
    EXPECT_EQ(triggered.count(), 1);
}

TEST(VkTimerTest, AChronoIntervalIsTheSameAsItsMilliseconds)
{
    VkTimer timer;
    QSignalSpy timeouts(&timer, &VkTimer::timeout);
    timer.setSingleShot(true);
    timer.setInterval(std::chrono::milliseconds(30));
    QElapsedTimer clock;
    clock.start();
    timer.start();
    ASSERT_TRUE(timeouts.wait(1000));
    // 29 rather than 30 allows a millisecond of rounding between the two clocks.
    EXPECT_GE(clock.elapsed(), 29);
    EXPECT_FALSE(timeouts.wait(100));
    EXPECT_EQ(timeouts.count(), 1);
}

TEST(VkTimerTest, StopEndsIt)
{
    VkTimer timer;
    QSignalSpy timeouts(&timer, &VkTimer::timeout);
    timer.setInterval(10);
    timer.start();
    timer.stop();
    EXPECT_FALSE(timeouts.wait(50));
}

} // namespace
