#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>

// Runs a loop nested in the calling thread's event loop. A nested loop may
// start inside the delivery of one of several queued calls that came
// together; Qt's event dispatcher then counts the others as delivered and
// sleeps on them until something else wakes it. It is woken first, so that
// they are delivered inside this loop.
void qExecNestedEventLoop(QEventLoop& loop);

// Sleep on the calling thread while its events keep being processed.
// A negative duration is treated as zero.
void qSleepWhileProcessingEvents(int milliseconds);
void qSleepWhileProcessingEvents(std::chrono::milliseconds duration);

// Waits for a signal without arguments of sender while the calling thread's
// events keep being processed. Returns true when the time-out expired first;
// a time-out of zero or below waits for the signal without a limit.
// trigger runs once the wait listens for the signal, so that a signal that
// another thread emits in reply to it is never missed. done tells whether a
// signal is the one waited for; the wait goes on after any other.
//
// Other waits may run nested inside this one and end after it: the result
// is decided by whether the awaited signal came before the wait returned,
// never by whether the timer is still running by then.
template <typename T, typename Signal, typename Trigger, typename Done>
bool qWaitForSignalWhileProcessingEvents(const T* sender, Signal signal, std::chrono::milliseconds timeout,
                                         Trigger trigger, Done done)
{
    QEventLoop loop;
    bool arrived = false;
    bool timedOut = false;
    QObject::connect(sender, signal, &loop, [&] {
        if (arrived || !done())
            return;
        arrived = true;
        loop.quit();
    });
    trigger();
    QTimer timer;
    if (timeout.count() > 0) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(timeout);
    }
    // A loop does not run once the application is quitting: the wait then ends at once, not timed out.
    if (!arrived)
        qExecNestedEventLoop(loop);
    return timedOut && !arrived;
}

template <typename T, typename Signal, typename Trigger>
bool qWaitForSignalWhileProcessingEvents(const T* sender, Signal signal, std::chrono::milliseconds timeout,
                                         Trigger trigger)
{
    return qWaitForSignalWhileProcessingEvents(sender, signal, timeout, trigger, [] { return true; });
}

template <typename T, typename Signal>
bool qWaitForSignalWhileProcessingEvents(const T* sender, Signal signal, std::chrono::milliseconds timeout)
{
    return qWaitForSignalWhileProcessingEvents(sender, signal, timeout, [] {});
}
