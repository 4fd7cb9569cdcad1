/*
 * Forwards the gripper service's sleeps and signal waits to the Qt event-loop wait helpers and
 * adds nothing, so the calling thread keeps handling its events during either wait. Only the
 * signal wait is virtual, so an override can replace that wait and not the sleep.
 */
#include "GripperSignalWaiter.h"

#include "qt/EventLoopWaits.h"

namespace Gripper {

void GripperSignalWaiter::waitWhileProcessingEvents(std::chrono::milliseconds duration)
{
    qSleepWhileProcessingEvents(duration);
}

bool GripperSignalWaiter::waitForGripperSignalWhileProcessingEvents(const VK2FingerGripper* gripper,
                                                                    GripperSignal signal,
                                                                    std::chrono::milliseconds timeout,
                                                                    const std::function<void()>& request)
{
    return qWaitForSignalWhileProcessingEvents(gripper, signal, timeout, request);
}

} // namespace Gripper
