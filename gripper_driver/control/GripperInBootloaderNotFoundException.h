#pragma once

#include <exception>
#include <string>

namespace Gripper {

// A firmware upgrade for a gripper that was not made to jump into its bootloader.
class GripperInBootloaderNotFoundException : public std::exception
{
public:
    explicit GripperInBootloaderNotFoundException(int slaveId);

    const char* what() const noexcept override;

private:
    std::string message;
};

} // namespace Gripper
