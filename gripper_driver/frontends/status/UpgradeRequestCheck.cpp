#include "UpgradeRequestCheck.h"

#include <QHash>
#include <QList>
#include <QtGlobal>

namespace {

constexpr int defaultMaxHeaderBytes = 4096;
// QWebSocketServer reads lines of at most this many bytes before their CR LF,
// and at most this many header lines; it drops a request past either bound.
constexpr int maxLineBytes = 8192;
constexpr int maxHeaderLines = 100;
const QByteArray lineEnd = QByteArrayLiteral("\r\n");
const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

// The fields that make an upgrade request, in lower case; each may appear once.
const QByteArray hostField = QByteArrayLiteral("host");
const QByteArray upgradeField = QByteArrayLiteral("upgrade");
const QByteArray connectionField = QByteArrayLiteral("connection");
const QByteArray keyField = QByteArrayLiteral("sec-websocket-key");
const QByteArray versionField = QByteArrayLiteral("sec-websocket-version");
constexpr int keyBytes = 16;

constexpr int badRequest = 400;
constexpr int upgradeRequired = 426;
constexpr int headerTooLarge = 431;

// Field names in lower case, with their values in the order they came.
using Fields = QHash<QByteArray, QList<QByteArray>>;

UpgradeRequestCheck refused(int status)
{
    return {UpgradeRequestCheck::Refuse, 0, status};
}

QList<QByteArray> splitLines(const QByteArray& head)
{
    QList<QByteArray> lines;
    int start = 0;
    for (int end = head.indexOf(lineEnd); end >= 0; end = head.indexOf(lineEnd, start)) {
        lines.append(head.mid(start, end - start));
        start = end + lineEnd.size();
    }
    lines.append(head.mid(start));
    return lines;
}

bool isWithinServerBounds(const QList<QByteArray>& lines)
{
    if (lines.size() - 1 > maxHeaderLines)
        return false;
    for (const QByteArray& line : lines) {
        if (line.size() > maxLineBytes)
            return false;
    }
    return true;
}

bool isToken(const QByteArray& text)
{
    static const QByteArray punctuation = QByteArrayLiteral("!#$%&'*+-.^_`|~");
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && !punctuation.contains(c))
            return false;
    }
    return true;
}

bool isVisibleAscii(const QByteArray& text)
{
    for (const char c : text) {
        if (c <= ' ' || c >= 0x7f)
            return false;
    }
    return true;
}

// Control characters other than the tab have no place in a field value.
bool hasControlCharacters(const QByteArray& value)
{
    for (const char c : value) {
        if ((c >= 0 && c < ' ' && c != '\t') || c == 0x7f)
            return true;
    }
    return false;
}

// GET, a request target, and HTTP/1.1 or later.
bool isUpgradeRequestLine(const QByteArray& line)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0] != "GET" || parts[1].isEmpty() || !isVisibleAscii(parts[1]))
        return false;
    const QByteArray& version = parts[2];
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.')
        return false;
    const char major = version[5];
    const char minor = version[7];
    return major >= '1' && major <= '9' && minor >= '0' && minor <= '9' && (major > '1' || minor >= '1');
}

// False for a line that is no "name: value" field, a folded continuation line among them.
bool addField(const QByteArray& line, Fields& fields)
{
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray name = line.left(colon);
    const QByteArray value = line.mid(colon + 1);
    if (!isToken(name) || hasControlCharacters(value))
        return false;
    fields[name.toLower()].append(value.trimmed());
    return true;
}

bool hasToken(const QByteArray& list, const QByteArray& token)
{
    for (const QByteArray& item : list.split(',')) {
        if (item.trimmed().toLower() == token)
            return true;
    }
    return false;
}

// The base64 form of 16 bytes, as a client's nonce is.
bool isWebSocketKey(const QByteArray& key)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == keyBytes && decoded.decoded.toBase64() == key;
}

int checkFields(const Fields& fields)
{
    for (const QByteArray& name : {hostField, upgradeField, connectionField, keyField, versionField}) {
        if (fields.value(name).size() > 1)
            return badRequest;
    }
    const auto only = [&fields](const QByteArray& name) { return fields.value(name).value(0); };
    if (only(hostField).isEmpty() || only(upgradeField).toLower() != "websocket" ||
        !hasToken(only(connectionField), upgradeField) || !isWebSocketKey(only(keyField)) ||
        !fields.contains(versionField))
        return badRequest;
    return only(versionField) == "13" ? 0 : upgradeRequired;
}

int readMaxHeaderBytes()
{
    bool isNumber = false;
    const int value = qEnvironmentVariableIntValue("UWS_HTTP_MAX_HEADERS_SIZE", &isNumber);
    return isNumber && value > 0 ? value : defaultMaxHeaderBytes;
}

} // namespace

UpgradeRequestCheck checkUpgradeRequest(const QByteArray& received, int maxHeaderBytes)
{
    const int end = received.indexOf(headerEnd);
    if (end < 0)
        return received.size() >= maxHeaderBytes ? refused(headerTooLarge) : UpgradeRequestCheck{};
    const int headerBytes = end + headerEnd.size();
    const QList<QByteArray> lines = splitLines(received.left(end));
    if (headerBytes > maxHeaderBytes || !isWithinServerBounds(lines))
        return refused(headerTooLarge);
    if (!isUpgradeRequestLine(lines.first()))
        return refused(badRequest);
    Fields fields;
    for (int i = 1; i < lines.size(); ++i) {
        if (!addField(lines[i], fields))
            return refused(badRequest);
    }
    const int status = checkFields(fields);
    return status == 0 ? UpgradeRequestCheck{UpgradeRequestCheck::Upgrade, headerBytes, 0} : refused(status);
}

QByteArray upgradeRefusal(int status)
{
    QByteArray answer;
    switch (status) {
    case upgradeRequired:
        answer = "HTTP/1.1 426 Upgrade Required\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n";
        break;
    case headerTooLarge:
        answer = "HTTP/1.1 431 Request Header Fields Too Large\r\n";
        break;
    default:
        answer = "HTTP/1.1 400 Bad Request\r\n";
        break;
    }
    return answer + "Connection: close\r\nContent-Length: 0\r\n\r\n";
}

int maxUpgradeRequestHeaderBytes()
{
    static const int maxHeaderBytes = readMaxHeaderBytes();
    return maxHeaderBytes;
}
