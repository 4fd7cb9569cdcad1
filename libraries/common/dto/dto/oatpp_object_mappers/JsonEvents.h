#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Dto {

// One token of a JSON text, in the order a reader meets them.
struct JsonEvent
{
    enum class Kind { Null, Bool, Number, String, Key, StartObject, EndObject, StartArray, EndArray };

    Kind kind = Kind::Null;
    // Where the reader stood when it met the token: the start of a string,
    // key or number, just past any other token.
    std::size_t position = 0;
    bool boolean = false;
    double number = 0;
    // Numbers written without sign, fraction or exponent also keep their exact value.
    bool isUnsignedInteger = false;
    std::uint64_t unsignedInteger = 0;
    // String values and keys.
    std::string text;
};

// The tokens of a whole JSON document; a text that is not one throws
// ParsingError with the parser's message and the offset of the fault.
std::vector<JsonEvent> readJsonEvents(const std::string& text);

} // namespace Dto
