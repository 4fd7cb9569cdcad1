/*
 * Builds the text once from the mode value; what() returns the stored string's characters.
 */
#include "InvalidGripperModeException.h"

namespace Gripper {

InvalidGripperModeException::InvalidGripperModeException(int mode) : message("Gripper mode " + std::to_string(mode) + " not found") {}

const char* InvalidGripperModeException::what() const noexcept
{
    return message.c_str();
}

} // namespace Gripper
