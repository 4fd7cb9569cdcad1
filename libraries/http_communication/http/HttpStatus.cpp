/*
 * Maps status codes to reason phrases through one static hash shared by every instance. The hash
 * is filled by init when an HttpStatus is constructed, and codeToString constructs a
 * function-local static instance so the table is filled before its first lookup. Lookups return a
 * reference into the hash rather than a copy.
 */
#include "HttpStatus.h"

namespace HttpCommunication {

// Empty until init runs; keyed by the numeric code.
QHash<int, QString> HttpStatus::_hash;

HttpStatus::HttpStatus()
{
    // Every construction calls init, but the table is built by the first one only.
    init();
}

HttpStatus::~HttpStatus() = default;

void HttpStatus::init()
{
    // A filled table is left as it is, so later instances do not rebuild it and do not drop
    // entries added by lookups of unknown codes.
    if (!_hash.isEmpty())
        return;
    // Each key is the number of the matching Code enumerator, so the int value of a Code finds its
    // phrase directly.
    _hash = {
        {100, QStringLiteral("Continue")},
        {101, QStringLiteral("Switching Protocols")},
        {102, QStringLiteral("Processing")},
        {200, QStringLiteral("OK")},
        {201, QStringLiteral("Created")},
        {202, QStringLiteral("Accepted")},
        {203, QStringLiteral("Non-Authoritative Information")},
        {204, QStringLiteral("No Content")},
        {205, QStringLiteral("Reset Content")},
        {206, QStringLiteral("Partial Content")},
        {207, QStringLiteral("Multi-Status")},
        {300, QStringLiteral("Multiple Choices")},
        {301, QStringLiteral("Moved Permanently")},
        {302, QStringLiteral("Moved Temporarily")},
        {303, QStringLiteral("See Other")},
        {304, QStringLiteral("Not Modified")},
        {305, QStringLiteral("Use Proxy")},
        {307, QStringLiteral("Temporary Redirect")},
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {402, QStringLiteral("Payment Required")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {406, QStringLiteral("Not Acceptable")},
        {407, QStringLiteral("Proxy Authentication Required")},
        {408, QStringLiteral("Request Time-out")},
        {409, QStringLiteral("Conflict")},
        {410, QStringLiteral("Gone")},
        {411, QStringLiteral("Length Required")},
        {412, QStringLiteral("Precondition Failed")},
        {413, QStringLiteral("Request Entity Too Large")},
        {414, QStringLiteral("Request-URI Too Large")},
        {415, QStringLiteral("Unsupported Media Type")},
        {416, QStringLiteral("Requested Range Not Satisfiable")},
        {417, QStringLiteral("Expectation Failed")},
        {418, QStringLiteral("I\"m a teapot")},
        {422, QStringLiteral("Unprocessable Entity")},
        {423, QStringLiteral("Locked")},
        {424, QStringLiteral("Failed Dependency")},
        {425, QStringLiteral("Unordered Collection")},
        {426, QStringLiteral("Upgrade Required")},
        {500, QStringLiteral("Internal Server Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Gateway Time-out")},
        {505, QStringLiteral("HTTP Version not supported")},
        {506, QStringLiteral("Variant Also Negotiates")},
        {507, QStringLiteral("Insufficient Storage")},
        {509, QStringLiteral("Bandwidth Limit Exceeded")},
        {510, QStringLiteral("Not Extended")},
    };
}

const QString& HttpStatus::codeToString(Code code)
{
    // Constructed once, on the first call, and C++ guarantees that this initialisation runs only
    // once. Its constructor fills _hash before the lookup below.
    static const HttpStatus table;
    // For example, codeToString(HttpStatus::NotFound) looks up key 404 and returns "Not Found".
    return codeToStringProtected(code);
}

// Does not ensure that the table is filled. codeToString calls it only after its static instance
// has done so.
const QString& HttpStatus::codeToStringProtected(Code code)
{
    // operator[] remembers an unknown code with an empty phrase.
    return _hash[code];
}

} // namespace HttpCommunication
