/*
 * Runs nested event loops that quit on a single-shot timer, so a thread sleeps while its events
 * are still delivered.
 */
#include "EventLoopWaits.h"

#include <QAbstractEventDispatcher>

void qExecNestedEventLoop(QEventLoop& loop)
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    loop.exec();
}

void qSleepWhileProcessingEvents(int milliseconds)
{
    qSleepWhileProcessingEvents(std::chrono::milliseconds(milliseconds));
}

void qSleepWhileProcessingEvents(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A negative duration is clamped to zero, so the loop still runs one pass of events.
    timer.start(std::max(duration, std::chrono::milliseconds::zero()));
    qExecNestedEventLoop(loop);
}
