/*
 * Provides the process-wide JSON mappers and the file and error helpers used around them.
 * sharedMapper creates each mapper lazily under its own mutex, so the strict and permissive
 * getters each keep one instance that every later call shares. File helpers move raw bytes and
 * report an unopenable path as std::runtime_error. prettyPrintParsingError joins a ParsingError's
 * message and offset with the line of text the offset falls in.
 */
#include "Dto.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace Dto {

const char* const nullTextMessage = "[oatpp::data::mapping::type::String::operator std::string() const]: Error. Null pointer.";

namespace {

std::shared_ptr<ObjectMapper> sharedMapper(std::shared_ptr<ObjectMapper>& mapper, std::mutex& mutex,
                                           bool allowUnknownFields)
{
    // The lock also covers copying the shared_ptr out, so two first callers cannot both create a
    // mapper.
    std::lock_guard<std::mutex> lock(mutex);
    if (!mapper) {
        mapper = std::make_shared<ObjectMapper>();
        configureObjectMapper(*mapper, allowUnknownFields);
    }
    return mapper;
}

std::runtime_error cannotOpen(const std::string& path)
{
    // The __FILE__ prefix puts the source file name ahead of the message.
    return std::runtime_error(std::string(__FILE__) + "(): Warning, could not open file " + path);
}

} // namespace

void configureObjectMapper(ObjectMapper& mapper, bool allowUnknownFields)
{
    mapper.serializerConfig.includeNullFields = false;
    mapper.serializerConfig.useBeautifier = true;
    mapper.deserializerConfig.allowUnknownFields = allowUnknownFields;
}

std::shared_ptr<ObjectMapper> getStrictObjectMapper()
{
    static std::shared_ptr<ObjectMapper> mapper;
    static std::mutex mutex;
    return sharedMapper(mapper, mutex, false);
}

std::shared_ptr<ObjectMapper> getPermissiveObjectMapper()
{
    static std::shared_ptr<ObjectMapper> mapper;
    static std::mutex mutex;
    return sharedMapper(mapper, mutex, true);
}

std::shared_ptr<ObjectMapper> getObjectMapper(bool permissive)
{
    return permissive ? getPermissiveObjectMapper() : getStrictObjectMapper();
}

void writeToFile(const std::string& path, const std::string& text)
{
    // trunc replaces any existing content. binary keeps the text's bytes unchanged on every
    // platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        throw cannotOpen(path);
    file << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        throw cannotOpen(path);
    // Reads every byte up to end of file. An empty file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string prettyPrintParsingError(const ParsingError& error, const std::string& text)
{
    const std::size_t position = error.getPosition();
    // Example: text "a\nbc\nd" and position 3. rfind gives 1 and find gives 4, so the excerpt is
    // substr(1, 3) == "\nbc". The leading newline puts the faulty line on a line of its own.
    const std::size_t lineStart = text.rfind('\n', position);
    const std::size_t excerptStart = lineStart == std::string::npos ? 0 : lineStart;
    // Without a following newline, find returns npos and the excerpt runs to the end of the text.
    const std::size_t excerptEnd = std::min(text.find('\n', position), text.size());
    std::ostringstream result;
    result << error.what() << " at position " << position << ": "
           << text.substr(excerptStart, excerptEnd - std::min(excerptStart, excerptEnd));
    return result.str();
}

} // namespace Dto
