/*
 * Repeats an attempt with pauses that keep the event loop running, so the program stays responsive
 * while waiting.
 */
#include "Retry.h"

#include "qt/EventLoopWaits.h"

namespace Gripper {

namespace {

constexpr int pauseBetweenAttemptsMs = 50;

} // namespace

bool retry(const std::function<bool()>& attempt, int count)
{
    for (int i = 0; i < count; ++i) {
        // There is no pause before the first attempt, and none after the last.
        if (i > 0)
            qSleepWhileProcessingEvents(pauseBetweenAttemptsMs);
        if (attempt())
            return true;
    }
    return false;
}

} // namespace Gripper
