#pragma once

#include <exception>
#include <string>

namespace Gripper {

// A gripper mode value outside the known modes.
class InvalidGripperModeException : public std::exception
{
public:
    explicit InvalidGripperModeException(int mode);

    const char* what() const noexcept override;

private:
    std::string message;
};

} // namespace Gripper
