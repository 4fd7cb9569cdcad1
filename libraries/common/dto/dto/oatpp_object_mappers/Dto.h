#pragma once

#include "ObjectMapper.h"
#include "ParsingError.h"

#include <memory>
#include <stdexcept>
#include <string>

// The JSON mapping of the records (see Field.h) shared by the whole program.
namespace Dto {

// Pretty text without null fields; allowUnknownFields as given for reading.
void configureObjectMapper(ObjectMapper& mapper, bool allowUnknownFields);

// The two process-wide mappers, made on first use: the strict one refuses
// members that a record does not declare, the permissive one skips them.
std::shared_ptr<ObjectMapper> getStrictObjectMapper();
std::shared_ptr<ObjectMapper> getPermissiveObjectMapper();
std::shared_ptr<ObjectMapper> getObjectMapper(bool permissive);

extern const char* const nullTextMessage;

// The record as JSON text through the strict mapper; a null record has no text and throws std::runtime_error.
template <typename Record>
std::string toJsonString(const std::shared_ptr<Record>& record)
{
    if (!record)
        throw std::runtime_error(nullTextMessage);
    return getStrictObjectMapper()->writeToString(record);
}

// Nothing to check in a value that is no record.
template <typename Value>
void checkRequiredFields(const Value&)
{
}

// Throws std::runtime_error "NAME is required!" for the first required field
// that is null, depth first through fields that are records themselves;
// maps are not entered.
template <typename Record>
void checkRequiredFields(const std::shared_ptr<Record>& record)
{
    if (!record)
        return;
    Record::forEachField(*record, [](const Field& field, const auto& value) {
        if (field.required && !value)
            throw std::runtime_error(std::string(field.name) + " is required!");
        if (value)
            checkRequiredFields(*value);
    });
}

// Both throw std::runtime_error naming the path when the file cannot be opened.
void writeToFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

// The error's message and position, and the line of the text it points into.
std::string prettyPrintParsingError(const ParsingError& error, const std::string& text);

} // namespace Dto
