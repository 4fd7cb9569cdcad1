#pragma once

#include <functional>

namespace Gripper {

// Calls attempt up to count times until it returns true, sleeping 50 ms while
// processing events between two attempts. A count below 1 makes no call.
bool retry(const std::function<bool()>& attempt, int count);

} // namespace Gripper
