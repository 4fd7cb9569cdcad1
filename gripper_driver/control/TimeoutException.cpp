/*
 * Keeps the caller's message, moved in, and hands out its characters from what().
 */
#include "TimeoutException.h"

#include <utility>

namespace Gripper {

TimeoutException::TimeoutException(std::string message) : message(std::move(message)) {}

const char* TimeoutException::what() const noexcept
{
    return message.c_str();
}

} // namespace Gripper
