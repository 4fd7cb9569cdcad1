/*
 * Builds the exception's text once from the slave id, so what() only hands out the stored string's
 * characters.
 */
#include "GripperInBootloaderNotFoundException.h"

namespace Gripper {

GripperInBootloaderNotFoundException::GripperInBootloaderNotFoundException(int slaveId) : message("Gripper with ID " + std::to_string(slaveId) + " is not in bootloader mode.") {}

const char* GripperInBootloaderNotFoundException::what() const noexcept
{
    return message.c_str();
}

} // namespace Gripper
