#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace Dto {

// A JSON text that could not be read into a record: what was wrong, and the
// offset in the text where reading stopped.
class ParsingError : public std::runtime_error
{
public:
    ParsingError(const std::string& message, std::size_t position);

    std::size_t getPosition() const;

private:
    std::size_t position;
};

} // namespace Dto
