#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>

// Sleep on the calling thread while its events keep being processed.
// A negative duration is treated as zero.
void qSleepWhileProcessingEvents(int milliseconds);
void qSleepWhileProcessingEvents(std::chrono::milliseconds duration);

// Waits for a signal without arguments of sender while the calling thread's
// events keep being processed. Returns true when the time-out expired first;
// a time-out of zero or below waits for the signal without a limit.
// trigger runs once the wait listens for the signal, so that a signal that
// another thread emits in reply to it is never missed.
template <typename T, typename Signal, typename Trigger>
bool qWaitForSignalWhileProcessingEvents(const T* sender, Signal signal, std::chrono::milliseconds timeout,
                                         Trigger trigger)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    trigger();
    if (timeout.count() <= 0) {
        loop.exec();
        return false;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    loop.exec();
    return !timer.isActive();
}

template <typename T, typename Signal>
bool qWaitForSignalWhileProcessingEvents(const T* sender, Signal signal, std::chrono::milliseconds timeout)
{
    return qWaitForSignalWhileProcessingEvents(sender, signal, timeout, [] {});
}
