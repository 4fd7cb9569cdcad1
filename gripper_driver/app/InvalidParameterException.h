#pragma once

#include <exception>
#include <string>

// A command-line value that the daemon cannot use.
class InvalidParameterException : public std::exception
{
public:
    explicit InvalidParameterException(std::string message);

    const char* what() const noexcept override;

private:
    std::string message;
};
