/*
 * Keeps the message in std::runtime_error and the offset beside it for getPosition.
 */
#include "ParsingError.h"

namespace Dto {

ParsingError::ParsingError(const std::string& message, std::size_t position)
    : std::runtime_error(message), position(position)
{
}

std::size_t ParsingError::getPosition() const
{
    return position;
}

} // namespace Dto
