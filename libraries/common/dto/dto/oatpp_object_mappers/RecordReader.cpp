/*
 * Maps the token list from readJsonEvents onto records. The constructor tokenizes the whole text
 * first, so malformed JSON throws before any field is filled. Each read overload consumes tokens
 * through next() and advances nextEvent. JSON null clears the target, and any other token of the
 * wrong kind is refused with a ParsingError at that token's position.
 */
#include "RecordReader.h"

#include "ParsingError.h"

#include <limits>

namespace Dto {

namespace {
using Kind = JsonEvent::Kind;
} // namespace

RecordReader::RecordReader(const std::string& text, bool allowUnknownFields)
    : events(readJsonEvents(text)), allowUnknownFields(allowUnknownFields)
{
}

void RecordReader::read(std::optional<bool>& value)
{
    const JsonEvent& event = next();
    if (event.kind == Kind::Null)
        value.reset();
    else if (event.kind == Kind::Bool)
        value = event.boolean;
    else
        refuse("Expected a boolean", event);
}

void RecordReader::read(std::optional<float>& value)
{
    const JsonEvent& event = next();
    if (event.kind == Kind::Null)
        value.reset();
    else if (event.kind == Kind::Number)
        value = static_cast<float>(event.number);
    else
        refuse("Expected a number", event);
}

// Only non-negative integers written without a fraction or exponent qualify. Example: 255 is read,
// while 256, -1 and 1.0 are refused.
void RecordReader::read(std::optional<std::uint8_t>& value)
{
    const JsonEvent& event = next();
    if (event.kind == Kind::Null)
        value.reset();
    else if (event.isUnsignedInteger && event.unsignedInteger <= std::numeric_limits<std::uint8_t>::max())
        value = static_cast<std::uint8_t>(event.unsignedInteger);
    else
        refuse("Expected an integer from 0 to 255", event);
}

const JsonEvent& RecordReader::next()
{
    // The parser has checked the document, so its events never run out before its end.
    return events.at(nextEvent++);
}

bool RecordReader::startObjectOrNull(const char* message)
{
    const JsonEvent& event = next();
    if (event.kind != Kind::StartObject && event.kind != Kind::Null)
        refuse(message, event);
    return event.kind == Kind::StartObject;
}

const JsonEvent* RecordReader::nextKey()
{
    const JsonEvent& event = next();
    // Consumes the event even when it is no key, so at an object's end the EndObject token is used
    // up.
    return event.kind == Kind::Key ? &event : nullptr;
}

void RecordReader::skipUnknownField(const JsonEvent& key)
{
    if (!allowUnknownFields)
        refuse("Unknown field \"" + key.text + "\"", key);
    // depth counts open containers. A scalar value is a single event, so the loop stops after it.
    int depth = 0;
    // Example for "x": {"a": [1]}. StartObject raises depth to 1, StartArray to 2, EndArray lowers
    // it to 1 and EndObject to 0, which ends the loop. Keys and scalars leave depth unchanged.
    do {
        const Kind kind = next().kind;
        if (kind == Kind::StartObject || kind == Kind::StartArray)
            ++depth;
        else if (kind == Kind::EndObject || kind == Kind::EndArray)
            --depth;
    } while (depth > 0);
}

void RecordReader::refuse(const std::string& message, const JsonEvent& at) const
{
    throw ParsingError(message, at.position);
}

} // namespace Dto
