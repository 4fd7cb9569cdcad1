/*
 * Builds the "not found" text once from the slave id; what() returns the stored string's
 * characters.
 */
#include "GripperNotFoundException.h"

namespace Gripper {

GripperNotFoundException::GripperNotFoundException(int slaveId) : message("Gripper with ID " + std::to_string(slaveId) + " not found") {}

const char* GripperNotFoundException::what() const noexcept
{
    return message.c_str();
}

} // namespace Gripper
