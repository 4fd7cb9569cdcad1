#pragma once

#include "Field.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <rapidjson/rapidjson.h>
#include <string>
#include <unordered_map>

namespace Dto {

// A float as JSON number text: its value widened to double, "%.16g".
std::string jsonNumberText(float value);

// Writes records through a RapidJSON writer (compact or pretty). Null fields
// are written as null or left out; null elements of a map are left out.
template <typename Writer>
class RecordWriter
{
public:
    RecordWriter(Writer& writer, bool includeNullFields) : writer(writer), includeNullFields(includeNullFields) {}

    void write(bool value) { writer.Bool(value); }

    void write(float value)
    {
        const std::string text = jsonNumberText(value);
        writer.RawValue(text.c_str(), text.size(), rapidjson::kNumberType);
    }

    void write(std::uint8_t value) { writer.Uint(value); }

    template <typename Record>
    void write(const std::unordered_map<std::string, std::shared_ptr<Record>>& records)
    {
        writer.StartObject();
        for (const auto& [key, record] : records) {
            if (!record)
                continue;
            writer.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
            write(record);
        }
        writer.EndObject();
    }

    template <typename Record>
    void write(const std::shared_ptr<Record>& record)
    {
        if (!record) {
            writer.Null();
            return;
        }
        writer.StartObject();
        Record::forEachField(*record, [this](const Field& field, const auto& value) {
            if (!value && !includeNullFields)
                return;
            writer.Key(field.name);
            if (value)
                write(*value);
            else
                writer.Null();
        });
        writer.EndObject();
    }

private:
    Writer& writer;
    bool includeNullFields;
};

} // namespace Dto
