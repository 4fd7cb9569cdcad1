#pragma once

#include <exception>
#include <string>

namespace Gripper {

// No gripper with this slave id is known.
class GripperNotFoundException : public std::exception
{
public:
    explicit GripperNotFoundException(int slaveId);

    const char* what() const noexcept override;

private:
    std::string message;
};

} // namespace Gripper
