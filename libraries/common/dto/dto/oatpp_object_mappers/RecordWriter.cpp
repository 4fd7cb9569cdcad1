/*
 * Formats a float as JSON number text for RecordWriter's raw-value path.
 */
#include "RecordWriter.h"

#include <cstdio>

namespace Dto {

std::string jsonNumberText(float value)
{
    char text[32];
    // Example: 0.1f widens to 0.100000001490116… and prints as "0.1000000014901161".
    const int length = std::snprintf(text, sizeof text, "%.16g", static_cast<double>(value));
    return std::string(text, static_cast<std::size_t>(length));
}

} // namespace Dto
