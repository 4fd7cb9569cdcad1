#pragma once

#include "RecordReader.h"
#include "RecordWriter.h"

#include <memory>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>

namespace Dto {

struct SerializerConfig
{
    // A null field is written as null, or left out.
    bool includeNullFields = true;
    // Members on lines of their own, indented by two spaces a level, with "\n" line ends; or compact.
    bool useBeautifier = false;
};

struct DeserializerConfig
{
    // Members that the record does not declare are skipped, or refused.
    bool allowUnknownFields = true;
};

// Writes records (see Field.h) as JSON text and reads them back, as its
// configuration says. Once configured it is only read, from any thread.
class ObjectMapper
{
public:
    template <typename Record>
    std::string writeToString(const std::shared_ptr<Record>& record) const
    {
        rapidjson::StringBuffer text;
        if (serializerConfig.useBeautifier) {
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
            writer.SetIndent(' ', 2);
            RecordWriter(writer, serializerConfig.includeNullFields).write(record);
        } else {
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            RecordWriter(writer, serializerConfig.includeNullFields).write(record);
        }
        return std::string(text.GetString(), text.GetSize());
    }

    // Throws ParsingError for a text that is no JSON or does not fit the record.
    template <typename Record>
    std::shared_ptr<Record> readFromString(const std::string& text) const
    {
        return RecordReader(text, deserializerConfig.allowUnknownFields).readRecord<Record>();
    }

    SerializerConfig serializerConfig;
    DeserializerConfig deserializerConfig;
};

} // namespace Dto
