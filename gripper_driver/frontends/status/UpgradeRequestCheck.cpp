#include "UpgradeRequestCheck.h"

#include "http/EmptyLinesBeforeRequest.h"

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

// The fields that make an upgrade request, in lower case. Upgrade and
// Connection are lists, which a client may send on several lines (RFC 7230
// section 3.2.2); each of the others may appear once.
const QByteArray hostField = QByteArrayLiteral("host");
const QByteArray upgradeField = QByteArrayLiteral("upgrade");
const QByteArray connectionField = QByteArrayLiteral("connection");
const QByteArray keyField = QByteArrayLiteral("sec-websocket-key");
const QByteArray versionField = QByteArrayLiteral("sec-websocket-version");
const QByteArray webSocketToken = QByteArrayLiteral("websocket");
constexpr int keyBytes = 16;
// Upgrade and Connection as QWebSocketServer takes them: it reads only the
// last line of a field, and compares the Upgrade value whole.
const QByteArray serverListFields = QByteArrayLiteral("Upgrade: websocket\r\nConnection: Upgrade\r\n");

constexpr int badRequest = 400;
constexpr int upgradeRequired = 426;
constexpr int headerTooLarge = 431;

// Field names in lower case, with their values in the order they came.
using Fields = QHash<QByteArray, QList<QByteArray>>;

UpgradeRequestCheck refused(int status)
{
    return {UpgradeRequestCheck::Refuse, 0, QByteArray(), status};
}

// The bytes of the head, up to and including the empty line after the
// request line; 0 while that line has not come. A line ends in CR LF, or in
// a bare LF, which RFC 7230 (section 3.5) lets a recipient take for a line end.
int headBytes(const QByteArray& received)
{
    int lineStart = 0;
    for (int end = received.indexOf('\n'); end >= 0; end = received.indexOf('\n', lineStart)) {
        const bool empty = end == lineStart || (end == lineStart + 1 && received[lineStart] == '\r');
        const bool afterRequestLine = lineStart > 0;
        lineStart = end + 1;
        if (empty && afterRequestLine)
            return lineStart;
    }
    return 0;
}

// A CR that is no part of a line end (RFC 9112 section 2.2): the line that
// holds it is invalid. A CR that ends the bytes received may be one's.
bool hasBareCarriageReturn(const QByteArray& received)
{
    for (int at = received.indexOf('\r'); at >= 0 && at + 1 < received.size(); at = received.indexOf('\r', at + 1)) {
        if (received[at + 1] != '\n')
            return true;
    }
    return false;
}

// The lines of a whole head without their ends, the empty one that ends it left out.
QList<QByteArray> headLines(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    // What follows the last line end, and the empty line.
    lines.removeLast();
    lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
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

// The name of a field line as it is written, empty for a line without one.
QByteArray fieldName(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    return colon > 0 ? line.left(colon) : QByteArray();
}

// False for a line that is no "name: value" field, a folded continuation line among them.
bool addField(const QByteArray& line, Fields& fields)
{
    const QByteArray name = fieldName(line);
    const QByteArray value = line.mid(name.size() + 1);
    if (!isToken(name) || hasControlCharacters(value))
        return false;
    fields[name.toLower()].append(value.trimmed());
    return true;
}

// Whether a list field, on one line or several, names the token.
bool listsToken(const QList<QByteArray>& lines, const QByteArray& token)
{
    for (const QByteArray& line : lines) {
        for (const QByteArray& item : line.split(',')) {
            if (item.trimmed().toLower() == token)
                return true;
        }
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
    for (const QByteArray& name : {hostField, keyField, versionField}) {
        if (fields.value(name).size() > 1)
            return badRequest;
    }
    const auto only = [&fields](const QByteArray& name) { return fields.value(name).value(0); };
    if (only(hostField).isEmpty() || !listsToken(fields.value(upgradeField), webSocketToken) ||
        !listsToken(fields.value(connectionField), upgradeField) || !isWebSocketKey(only(keyField)) ||
        !fields.contains(versionField))
        return badRequest;
    return only(versionField) == "13" ? 0 : upgradeRequired;
}

// The request with its lines ended by CR LF, and Upgrade and Connection each
// on one line, in place of what the client listed there.
QByteArray serverHead(const QList<QByteArray>& lines)
{
    QByteArray head = lines.first() + lineEnd;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray name = fieldName(lines[i]).toLower();
        if (name != upgradeField && name != connectionField)
            head += lines[i] + lineEnd;
    }
    return head + serverListFields + lineEnd;
}

int readMaxHeaderBytes()
{
    bool isNumber = false;
    const int value = qEnvironmentVariableIntValue("UWS_HTTP_MAX_HEADERS_SIZE", &isNumber);
    return isNumber && value > 0 ? value : defaultMaxHeaderBytes;
}

} // namespace

// The empty lines before the request line are ignored, as the HTTP server
// ignores them, and do not count against the limit. A CR that ends no line
// is refused at once, whether the head has ended or not: lines ended by
// CR CR LF would never show the empty line that ends it. It is looked for
// within the limit only, so that a decision stands whatever arrives after it.
UpgradeRequestCheck checkUpgradeRequest(const QByteArray& received, int maxHeaderBytes)
{
    HttpCommunication::EmptyLinesBeforeRequest emptyLines;
    const int emptyLineBytes = emptyLines.take(received.constData(), received.size());
    const QByteArray request = received.mid(emptyLineBytes);
    const int headerBytes = headBytes(request);
    const QByteArray head = headerBytes > 0 ? request.left(headerBytes) : request;
    if (emptyLines.areTooMany() || hasBareCarriageReturn(head.left(maxHeaderBytes)))
        return refused(badRequest);
    if (headerBytes == 0)
        return request.size() >= maxHeaderBytes ? refused(headerTooLarge) : UpgradeRequestCheck{};
    const QList<QByteArray> lines = headLines(head);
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
    if (status != 0)
        return refused(status);
    return {UpgradeRequestCheck::Upgrade, emptyLineBytes + headerBytes, serverHead(lines), 0};
}

int upgradeRequestBytesToCheck(int maxHeaderBytes)
{
    return HttpCommunication::EmptyLinesBeforeRequest::__maxBytes + maxHeaderBytes + 1;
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
