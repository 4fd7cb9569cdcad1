#pragma once

// The text protocol fuzzer links FakeGripperService.cpp in place of the real
// gripper service: the same class, its calls answered from a table of two
// grippers (slave ids 9 and 2) held in memory, without a bus.
#include <memory>

namespace Gripper {
class GripperService;
}

namespace FakeGripperService {

std::shared_ptr<Gripper::GripperService> create();

// Back to two fresh grippers, so that each input starts alike.
void reset();

} // namespace FakeGripperService
