#pragma once

#include "device/VK2FingerGripper.h"

#include <chrono>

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
    // True when the time-out expired before the gripper emitted the signal.
    bool waitForGripperSignalWhileProcessingEvents(const VK2FingerGripper* gripper, GripperSignal signal,
                                                   std::chrono::milliseconds timeout);
};

} // namespace Gripper
