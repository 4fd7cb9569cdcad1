/*
 * Keeps the message text, which what() points into while the exception lives.
 */
#include "InvalidParameterException.h"

InvalidParameterException::InvalidParameterException(std::string message) : message(std::move(message)) {}

const char* InvalidParameterException::what() const noexcept
{
    return message.c_str();
}
