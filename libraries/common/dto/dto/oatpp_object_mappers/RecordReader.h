#pragma once

#include "Field.h"
#include "JsonEvents.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Dto {

// Reads a JSON text into a record. Members that the record does not declare
// are skipped when unknown fields are allowed and refused otherwise; a
// value of the wrong type is refused. Refusals throw ParsingError at the
// offset of the token concerned.
class RecordReader
{
public:
    // Throws ParsingError for a text that is not one JSON document.
    RecordReader(const std::string& text, bool allowUnknownFields);

    // Null for a text that is the JSON null.
    template <typename Record>
    std::shared_ptr<Record> readRecord()
    {
        std::shared_ptr<Record> record;
        read(record);
        return record;
    }

private:
    void read(std::optional<bool>& value);
    void read(std::optional<float>& value);
    void read(std::optional<std::uint8_t>& value);

    template <typename Record>
    void read(std::optional<std::unordered_map<std::string, std::shared_ptr<Record>>>& records)
    {
        if (!startObjectOrNull("Expected an object of records")) {
            records.reset();
            return;
        }
        records.emplace();
        while (const JsonEvent* key = nextKey())
            read((*records)[key->text]);
    }

    template <typename Record>
    void read(std::shared_ptr<Record>& record)
    {
        if (!startObjectOrNull("Expected an object")) {
            record.reset();
            return;
        }
        record = std::make_shared<Record>();
        while (const JsonEvent* key = nextKey()) {
            bool known = false;
            Record::forEachField(*record, [&](const Field& field, auto& value) {
                if (!known && key->text == field.name) {
                    known = true;
                    read(value);
                }
            });
            if (!known)
                skipUnknownField(*key);
        }
    }

    const JsonEvent& next();
    // True after the start of an object, false for null; anything else is refused with the message.
    bool startObjectOrNull(const char* message);
    // The next key of the object being read, or null at its end.
    const JsonEvent* nextKey();
    void skipUnknownField(const JsonEvent& key);
    [[noreturn]] void refuse(const std::string& message, const JsonEvent& at) const;

    std::vector<JsonEvent> events;
    std::size_t nextEvent = 0;
    bool allowUnknownFields;
};

} // namespace Dto
