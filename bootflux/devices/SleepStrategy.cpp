/*
 * Waits each slice by sleeping while events are processed; the port is unused.
 */
#include "SleepStrategy.h"

#include "qt/EventLoopWaits.h"

void SleepStrategy::wait(QSerialPort&, int ms)
{
    qSleepWhileProcessingEvents(ms);
}
