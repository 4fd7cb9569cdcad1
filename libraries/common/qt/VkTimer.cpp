/*
 * Forwards each setting, start and stop to an inner QTimer and re-emits its timeout as this
 * object's own signal.
 */
#include "VkTimer.h"

VkTimer::VkTimer()
{
    connect(&timer, &QTimer::timeout, this, &VkTimer::timeout);
}

void VkTimer::start()
{
    timer.start();
}

void VkTimer::stop()
{
    timer.stop();
}

void VkTimer::setInterval(int milliseconds)
{
    timer.setInterval(milliseconds);
}

void VkTimer::setInterval(std::chrono::milliseconds interval)
{
    setInterval(static_cast<int>(interval.count()));
}

void VkTimer::setSingleShot(bool singleShot)
{
    timer.setSingleShot(singleShot);
}
