/*
 * Turns a JSON text into a flat list of tokens with the RapidJSON SAX reader, so RecordReader can
 * walk them by index. EventRecorder is the reader's handler. Each callback appends one JsonEvent,
 * stamped with the stream's Tell() at the moment of the callback, and returns true to let parsing
 * continue. Non-negative integers arrive through Uint or Uint64 and keep their exact value next to
 * the double, while signed and fractional numbers keep only the double. A parse failure throws
 * ParsingError with RapidJSON's English message and error offset.
 */
#include "JsonEvents.h"

#include "ParsingError.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace Dto {

namespace {

using Kind = JsonEvent::Kind;

// Records the reader's events with the stream's offset after each.
class EventRecorder
{
public:
    EventRecorder(const rapidjson::StringStream& stream, std::vector<JsonEvent>& events)
        : stream(stream), events(events)
    {
    }

    bool Null() { return mark(Kind::Null); }
    bool Bool(bool value)
    {
        add(Kind::Bool).boolean = value;
        return true;
    }
    bool Int(int value) { return number(value); }
    // Converting to double loses exactness beyond 2^53. Only unsigned integers keep an exact copy.
    bool Int64(std::int64_t value) { return number(static_cast<double>(value)); }
    bool Uint(unsigned value) { return unsignedNumber(value); }
    bool Uint64(std::uint64_t value) { return unsignedNumber(value); }
    bool Double(double value) { return number(value); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; } // not asked for
    bool String(const char* text, rapidjson::SizeType length, bool) { return add(Kind::String, text, length); }
    bool Key(const char* text, rapidjson::SizeType length, bool) { return add(Kind::Key, text, length); }
    bool StartObject() { return mark(Kind::StartObject); }
    bool EndObject(rapidjson::SizeType) { return mark(Kind::EndObject); }
    bool StartArray() { return mark(Kind::StartArray); }
    bool EndArray(rapidjson::SizeType) { return mark(Kind::EndArray); }

private:
    JsonEvent& add(Kind kind)
    {
        // The returned reference is used before the next add, because a later emplace_back may
        // reallocate the vector and invalidate it.
        JsonEvent& event = events.emplace_back();
        event.kind = kind;
        event.position = stream.Tell();
        return event;
    }

    bool mark(Kind kind)
    {
        add(kind);
        return true;
    }

    bool add(Kind kind, const char* text, rapidjson::SizeType length)
    {
        add(kind).text.assign(text, length);
        return true;
    }

    bool number(double value)
    {
        add(Kind::Number).number = value;
        return true;
    }

    bool unsignedNumber(std::uint64_t value)
    {
        JsonEvent& event = add(Kind::Number);
        event.number = static_cast<double>(value);
        event.isUnsignedInteger = true;
        // Kept exact because a double cannot hold every uint64 value. Example: 2^53 + 1 becomes
        // 2^53 as a double.
        event.unsignedInteger = value;
        return true;
    }

    const rapidjson::StringStream& stream;
    std::vector<JsonEvent>& events;
};

} // namespace

std::vector<JsonEvent> readJsonEvents(const std::string& text)
{
    std::vector<JsonEvent> events;
    rapidjson::StringStream stream(text.c_str());
    EventRecorder recorder(stream, events);
    rapidjson::Reader reader;
    // kParseFullPrecisionFlag asks RapidJSON for correctly rounded doubles, not its faster
    // approximation.
    if (!reader.Parse<rapidjson::kParseFullPrecisionFlag>(stream, recorder))
        throw ParsingError(rapidjson::GetParseError_En(reader.GetParseErrorCode()), reader.GetErrorOffset());
    return events;
}

} // namespace Dto
