#pragma once

#include <exception>
#include <string>

namespace Gripper {

// A wait for a gripper or the gripper list ran out of time.
class TimeoutException : public std::exception
{
public:
    explicit TimeoutException(std::string message);

    const char* what() const noexcept override;

private:
    std::string message;
};

} // namespace Gripper
