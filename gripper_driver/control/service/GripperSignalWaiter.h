#pragma once

#include "device/VK2FingerGripper.h"

#include <chrono>
#include <functional>

namespace Gripper {

// How the gripper service passes time: sleeps and waits for a gripper's
// signals while the calling thread keeps processing its events. Injected so
// that the waits can be replaced.
class GripperSignalWaiter
{
public:
    using GripperSignal = void (VK2FingerGripper::*)();

    virtual ~GripperSignalWaiter() = default;

    void waitWhileProcessingEvents(std::chrono::milliseconds duration);
    // Makes the request once the wait listens for the signal, so that a
    // gripper that answers at once is not missed. True when the time-out
    // expired before the gripper emitted the signal.
    virtual bool waitForGripperSignalWhileProcessingEvents(const VK2FingerGripper* gripper, GripperSignal signal,
                                                           std::chrono::milliseconds timeout,
                                                           const std::function<void()>& request);
};

} // namespace Gripper
