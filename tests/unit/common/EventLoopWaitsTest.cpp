#include "qt/EventLoopWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A sender whose signal fires once after a delay, on the test's thread.
class DelayedSignal : public QObject
{
    Q_OBJECT

public:
    explicit DelayedSignal(int delayMs) { QTimer::singleShot(delayMs, this, &DelayedSignal::fired); }

signals:
    void fired();
};

} // namespace

TEST(WaitForSignalTest, SignalBeforeTheTimeOutEndsTheWaitEarly)
{
    DelayedSignal sender(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(qWaitForSignalWhileProcessingEvents(&sender, &DelayedSignal::fired, 500ms));
    EXPECT_LT(clock.elapsed(), 400);
}

TEST(WaitForSignalTest, NoSignalTimesOut)
{
    DelayedSignal sender(100000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(qWaitForSignalWhileProcessingEvents(&sender, &DelayedSignal::fired, 500ms));
    EXPECT_GE(clock.elapsed(), 490);
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST(WaitForSignalTest, ZeroTimeOutWaitsForTheSignal)
{
    DelayedSignal sender(600);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(qWaitForSignalWhileProcessingEvents(&sender, &DelayedSignal::fired, 0ms));
    EXPECT_GE(clock.elapsed(), 590);
}

TEST(WaitForSignalTest, SignalThatAnotherThreadEmitsInReplyToTheTriggerIsSeen)
{
    DelayedSignal sender(100000);
    EXPECT_FALSE(qWaitForSignalWhileProcessingEvents(&sender, &DelayedSignal::fired, 500ms, [&sender] {
        std::thread([&sender] { emit sender.fired(); }).join();
    }));
}

TEST(WaitForSignalTest, SignalEmittedBeforeTheWaitIsNotSeen)
{
    DelayedSignal sender(100000);
    emit sender.fired();
    EXPECT_TRUE(qWaitForSignalWhileProcessingEvents(&sender, &DelayedSignal::fired, 50ms));
}

// Nested waits end last-in, first-out: the outer one, whose signal came while
// the inner one ran, returns only after the inner one and after its own time-out.
TEST(WaitForSignalTest, ASignalThatCameDuringANestedWaitCountsAsArrived)
{
    DelayedSignal outer(50);
    DelayedSignal never(100000);
    bool innerTimedOut = false;
    QTimer::singleShot(10, [&] { innerTimedOut = qWaitForSignalWhileProcessingEvents(&never, &DelayedSignal::fired, 300ms); });
    EXPECT_FALSE(qWaitForSignalWhileProcessingEvents(&outer, &DelayedSignal::fired, 100ms));
    EXPECT_TRUE(innerTimedOut);
}

// Two calls queued at once, the first of which waits: the second runs inside
// that wait, not after it, whether the wait is for a signal or a sleep.
TEST(NestedWaitTest, CallsQueuedTogetherWithAWaitingOneRunDuringItsWait)
{
    const std::function<void()> waits[] = {
        [] {
            DelayedSignal never(100000);
            qWaitForSignalWhileProcessingEvents(&never, &DelayedSignal::fired, 500ms);
        },
        [] { qSleepWhileProcessingEvents(500ms); },
    };
    for (const auto& wait : waits) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        qint64 secondRanAtMs = -1;
        QMetaObject::invokeMethod(&loop, [&] { wait(); loop.quit(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(&loop, [&] { secondRanAtMs = clock.elapsed(); }, Qt::QueuedConnection);
        loop.exec();
        EXPECT_GE(secondRanAtMs, 0);
        EXPECT_LT(secondRanAtMs, 250);
    }
}

TEST(SleepTest, SleepsForTheDurationWhileProcessingEvents)
{
    bool timerRan = false;
    QTimer::singleShot(10, [&timerRan] { timerRan = true; });
    QElapsedTimer clock;
    clock.start();
    qSleepWhileProcessingEvents(100ms);
    EXPECT_GE(clock.elapsed(), 95);
    EXPECT_TRUE(timerRan);
}

TEST(SleepTest, NegativeDurationReturns)
{
    qSleepWhileProcessingEvents(-5);
    SUCCEED();
}

// Quitting sticks until the application's own loop runs again, so this test
// leaves the application as it found it by running that loop once.
TEST(QuittingTest, WaitsReturnAtOnceOnceTheApplicationIsQuitting)
{
    bool waitInProgressReturnedEarly = false;
    QTimer::singleShot(10, [&] {
        DelayedSignal sender(100000);
        QTimer::singleShot(20, [] { QCoreApplication::quit(); });
        QElapsedTimer clock;
        clock.start();
        const bool timedOut = qWaitForSignalWhileProcessingEvents(&sender, &DelayedSignal::fired, 5000ms);
        waitInProgressReturnedEarly = !timedOut && clock.elapsed() < 1000;

        clock.restart();
        qSleepWhileProcessingEvents(5000ms);
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_FALSE(qWaitForSignalWhileProcessingEvents(&sender, &DelayedSignal::fired, 5000ms));
        EXPECT_LT(clock.elapsed(), 1000);
    });
    QCoreApplication::exec();
    EXPECT_TRUE(waitInProgressReturnedEarly);
}

#include "EventLoopWaitsTest.moc"
