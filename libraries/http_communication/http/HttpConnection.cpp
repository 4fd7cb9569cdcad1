#include "HttpConnection.h"

#include "HeaderHash.h"
#include "HttpBodyBudget.h"
#include "HttpRequest.h"
#include "HttpResponse.h"

#include "qt/TcpInput.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QMetaEnum>
#include <QTimer>
#include <cstdint>
#include <http_parser.h>
#include <sys/socket.h>

namespace HttpCommunication {

namespace {

constexpr int writeTimeoutMs = 30000;
constexpr int targetReserve = 128;

// http-parser's method numbers differ between its releases; the names do
// not ("M-SEARCH" is HTTP_MSEARCH). A method without a name of ours gives -1.
HttpRequest::HttpMethod requestMethodOf(const http_parser& parser)
{
    QByteArray name = QByteArrayLiteral("HTTP_") + http_method_str(static_cast<http_method>(parser.method));
    name.replace('-', QByteArray());
    bool known = false;
    const int value = QMetaEnum::fromType<HttpRequest::HttpMethod>().keyToValue(name.constData(), &known);
    return static_cast<HttpRequest::HttpMethod>(known ? value : -1);
}

// The fields of a head from their lines ("name:value"), names in lower case;
// a later field of a name replaces an earlier one.
HeaderHash headersFrom(const QByteArray& fieldLines)
{
    HeaderHash headers;
    if (fieldLines.isEmpty())
        return headers;
    for (const QByteArray& line : fieldLines.split('\n')) {
        const int colon = line.indexOf(':');
        headers.insert(QString::fromUtf8(line.constData(), colon).toLower(), QString::fromUtf8(line.mid(colon + 1)));
    }
    return headers;
}

} // namespace

HttpConnection::HttpConnection(QAbstractSocket* socket, QObject* parent, std::shared_ptr<HttpBodyBudget> budget)
    : QObject(parent)
    , socket(socket)
    , bodyBudget(budget ? std::move(budget) : std::make_shared<HttpBodyBudget>(__maxRequestBodySize))
    , requestTimer(new QTimer(this))
{
    socket->setParent(this);
    configureParser();
    // Queued: Qt does not emit readyRead again while a directly connected slot
    // for it still runs, and a request is carried out inside that slot; a
    // client that resets the connection meanwhile would go unnoticed.
    connect(socket, &QAbstractSocket::readyRead, this, &HttpConnection::parseRequest, Qt::QueuedConnection);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpConnection::onSocketDisconnectedWithDelete);
    connect(socket, &QAbstractSocket::bytesWritten, this, &HttpConnection::updateWriteCount);
    connect(socket, &QAbstractSocket::bytesWritten, this, [this] {
        if (closing)
            lingerOnceSent();
    });
    // Queued, as every resumption: a handler that flushes or ends a response
    // must not find the next request parsed inside that call.
    connect(socket, &QAbstractSocket::bytesWritten, this, &HttpConnection::scheduleResume);
    requestTimer->setSingleShot(true);
    connect(requestTimer, &QTimer::timeout, this, &HttpConnection::onRequestTimeout);
    startWaitingForClient();
}

HttpConnection::~HttpConnection() = default;

// A response may still write while its request ends because the peer has
// gone; the bytes then have nowhere to go. A socket whose peer has reset the
// connection is no longer valid from the write that found it out: it
// closes once the turn ends, and meanwhile takes nothing more.
void HttpConnection::write(const QByteArray& data)
{
    if (!socket->isValid())
        return;
    if (output.isEmpty())
        QMetaObject::invokeMethod(this, &HttpConnection::sendOutput, Qt::QueuedConnection);
    output += data;
}

void HttpConnection::flush()
{
    sendOutput();
    socket->flush();
}

void HttpConnection::waitForBytesWritten()
{
    sendOutput();
    socket->waitForBytesWritten(writeTimeoutMs);
}

// A request whose body is still coming is not in hand yet. The bytes that
// the system holds are asked for last: it takes a call to the system.
bool HttpConnection::isWaitingForRequest() const
{
    const bool requestInHand = response && !response->finished && request && request->complete;
    return requestTimer->isActive() && !closing && !requestInHand && unsentBytes() == 0 && unparsed.isEmpty() &&
           socket->bytesAvailable() == 0;
}

std::chrono::steady_clock::time_point HttpConnection::waitingSince() const
{
    return waitStarted;
}

void HttpConnection::abort()
{
    closing = true;
    socket->abort();
}

// The socket sends what it can at once and keeps the rest; bytesWritten()
// reports only the rest, so what went at once is counted as written here.
void HttpConnection::sendOutput()
{
    if (output.isEmpty() || !socket->isValid())
        return;
    QByteArray data;
    data.swap(output);
    const qint64 keptBefore = socket->bytesToWrite();
    socket->write(data);
    bytesQueued += data.size();
    updateWriteCount(data.size() - (socket->bytesToWrite() - keptBefore));
}

qint64 HttpConnection::unsentBytes() const
{
    return output.size() + socket->bytesToWrite();
}

void HttpConnection::configureParser()
{
    parser = std::make_unique<http_parser>();
    http_parser_init(parser.get(), HTTP_REQUEST);
    // The parser counts the bytes of a head as they arrive, line ends
    // included, and gives up on a head that grows past the bound. The bound
    // is one for the process; every connection sets the same.
    http_parser_set_max_header_size(static_cast<uint32_t>(__maxHeadBytes));
    parser->data = this;
    parserSettings = std::make_unique<http_parser_settings>();
    http_parser_settings_init(parserSettings.get());
    parserSettings->on_message_begin = &HttpConnection::messageBegin;
    parserSettings->on_url = &HttpConnection::url;
    parserSettings->on_header_field = &HttpConnection::headerField;
    parserSettings->on_header_value = &HttpConnection::headerValue;
    parserSettings->on_headers_complete = &HttpConnection::headersComplete;
    parserSettings->on_body = &HttpConnection::body;
    parserSettings->on_message_complete = &HttpConnection::messageComplete;
}

// While a request is carried out (a callback's nested event loop) or the
// parser waits, nothing is read: the pass that runs the callback reads on once
// it returns, unless the parser waits by then, and a resumption reads on
// after a wait. Only a client that has gone is noticed meanwhile.
//
// One turn parses what is left of the last read, then reads once: what is
// still to come is read in a later turn, after the other connections have had
// theirs.
void HttpConnection::parseRequest()
{
    parseTurn();
    emit mayWaitForRequest();
}

void HttpConnection::parseTurn()
{
    if (lingering) {
        dropInput();
        return;
    }
    if (parsing || HTTP_PARSER_ERRNO(parser.get()) == HPE_PAUSED) {
        if (TcpInput::stateOf(*socket) == TcpInput::State::Reset)
            abort();
        return;
    }
    requestsThisTurn = 0;
    bool readThisTurn = false;
    while (!closing && HTTP_PARSER_ERRNO(parser.get()) != HPE_PAUSED) {
        if (unparsed.isEmpty()) {
            if (readThisTurn) {
                readOnInNextTurn();
                return;
            }
            const TcpInput::Received received = TcpInput::read(*socket, readLimit);
            if (received.bytes.isEmpty()) {
                takeEndOfInput(received.state);
                return;
            }
            unparsed = received.bytes;
            readThisTurn = true;
        }
        executeParser();
    }
    if (requestsThisTurn >= __requestsPerTurn)
        scheduleResume();
}

// A read makes the socket report what arrives after it, bytes or the end of
// the input. What it reported while a handler of this turn waited in a nested
// event loop, after the read, it does not report again.
void HttpConnection::readOnInNextTurn()
{
    if (TcpInput::hasInput(*socket))
        QMetaObject::invokeMethod(this, &HttpConnection::parseRequest, Qt::QueuedConnection);
}

// Reached only between requests, or within one: every request that arrived
// whole has been answered by then, and one begun can no longer complete.
void HttpConnection::takeEndOfInput(TcpInput::State input)
{
    switch (input) {
    case TcpInput::State::Open:
        return;
    case TcpInput::State::Ended:
        closeOnceSent();
        return;
    case TcpInput::State::Reset:
        abort();
        return;
    }
}

void HttpConnection::closeOnceSent()
{
    closing = true;
    sendOutput();
    lingerOnceSent();
}

void HttpConnection::lingerOnceSent()
{
    if (lingering || socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
        return;
    lingering = true;
    ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    requestTimer->start(__lingerMs);
    dropInput();
}

void HttpConnection::dropInput()
{
    for (;;) {
        const TcpInput::Received received = TcpInput::read(*socket, __readBufferSize);
        if (received.bytes.isEmpty()) {
            if (received.state != TcpInput::State::Open)
                abort();
            return;
        }
    }
}

// A malformed request leaves the parser in its error state: it consumes
// nothing more, and later bytes are dropped until the peer closes. After a
// pause the parser goes on from where it stopped: the bytes before are
// dropped together once all are parsed, not request by request.
//
// The parser pauses at the end of every request, so that the empty lines
// before the next request line are taken here, not counted in its head; it
// goes on at once when the connection may parse the next request now.
void HttpConnection::executeParser()
{
    if (awaitingRequestLine)
        dropEmptyLines();
    if (unparsedOffset < unparsed.size()) {
        parsing = true;
        const size_t parsed =
            http_parser_execute(parser.get(), parserSettings.get(), unparsed.constData() + unparsedOffset,
                                static_cast<size_t>(unparsed.size() - unparsedOffset));
        parsing = false;
        unparsedOffset += static_cast<int>(parsed);
    }
    enum http_errno state = HTTP_PARSER_ERRNO(parser.get());
    if (state == HPE_PAUSED && awaitingRequestLine && mayParseNextRequestNow()) {
        http_parser_pause(parser.get(), 0);
        state = HPE_OK;
    }
    if ((state != HPE_OK && state != HPE_PAUSED) || unparsedOffset >= unparsed.size()) {
        unparsed.clear();
        unparsedOffset = 0;
    }
}

// More empty lines than a client has reason to send stop the parser for
// good, as a malformed request does.
void HttpConnection::dropEmptyLines()
{
    unparsedOffset += emptyLines.take(unparsed.constData() + unparsedOffset, unparsed.size() - unparsedOffset);
    if (emptyLines.areTooMany())
        parser->http_errno = HPE_HEADER_OVERFLOW;
}

bool HttpConnection::isReadyForNextRequest() const
{
    return (!response || response->finished) && unsentBytes() <= __maxUnsentBytes;
}

bool HttpConnection::mayParseNextRequestNow() const
{
    return isReadyForNextRequest() && requestsThisTurn < __requestsPerTurn;
}

void HttpConnection::resumeParsing()
{
    resumeScheduled = false;
    if (parsing || closing || HTTP_PARSER_ERRNO(parser.get()) != HPE_PAUSED)
        return;
    if (waitingForBodyBudget) {
        if (!reserveBody())
            return;
        waitingForBodyBudget = false;
        disconnect(bodyBudget.get(), &HttpBodyBudget::released, this, &HttpConnection::scheduleResume);
        startWaitingForClient();
    } else if (!isReadyForNextRequest()) {
        return;
    }
    http_parser_pause(parser.get(), 0);
    parseRequest();
}

// Queued, as every resumption: a handler that flushes or ends a response must
// not find the next request parsed inside that call. Once: however many
// reasons to resume come in a turn, the connection parses one more turn.
void HttpConnection::scheduleResume()
{
    if (resumeScheduled)
        return;
    resumeScheduled = true;
    QMetaObject::invokeMethod(this, &HttpConnection::resumeParsing, Qt::QueuedConnection);
}

// The time-out counts while the client owes the server a request; an answer
// it does not take counts too, as it holds the next request back.
void HttpConnection::responseDone()
{
    const auto* finishedResponse = qobject_cast<HttpResponse*>(sender());
    startWaitingForClient();
    if (finishedResponse && finishedResponse->closeAfterEnd) {
        closeOnceSent();
        return;
    }
    sendOutput();
    scheduleResume();
}

void HttpConnection::startWaitingForClient()
{
    requestTimer->start(__requestTimeoutMs);
    waitStarted = std::chrono::steady_clock::now();
    emit mayWaitForRequest();
}

// Closes at once: the client may not be reading what is still to be sent,
// or, after the last answer, has had its time to take it.
void HttpConnection::onRequestTimeout()
{
    if (!lingering && isServerBehind()) {
        requestTimer->start(__requestTimeoutGraceMs);
        return;
    }
    abort();
}

// Answers the system would take, or bytes of the client that the connection
// is ready to parse: the server was held elsewhere when they came. A parser
// that waits for the client to take its answers, or that has given up on a
// malformed request, parses nothing; one that waits for its next turn does.
bool HttpConnection::isServerBehind()
{
    sendOutput();
    if (socket->bytesToWrite() > 0 && socket->flush())
        return true;
    const enum http_errno state = HTTP_PARSER_ERRNO(parser.get());
    const bool readyToParse = state == HPE_OK || (state == HPE_PAUSED && isReadyForNextRequest());
    return readyToParse && (!unparsed.isEmpty() || socket->bytesAvailable() > 0);
}

void HttpConnection::onSocketDisconnectedWithDelete()
{
    onSocketDisconnected();
    deleteLater();
}

// Requests still unparsed have nobody left to answer them: their responses
// would never hear that the connection closed, and never go.
void HttpConnection::onSocketDisconnected()
{
    closing = true;
    requestTimer->stop();
    unparsed.clear();
    unparsedOffset = 0;
    output.clear();
    invalidateRequest();
    emit connectionClosed();
}

void HttpConnection::invalidateRequest()
{
    if (request && !request->complete)
        emit request->end();
    request = nullptr;
}

void HttpConnection::updateWriteCount(qint64 count)
{
    bytesConfirmed += count;
    if (bytesConfirmed != bytesQueued)
        return;
    bytesQueued = 0;
    bytesConfirmed = 0;
    emit allBytesWritten();
    emit mayWaitForRequest();
}

// Each request gets its own response, which becomes the connection's parent.
// An earlier response that has already ended has nothing more to do on a
// kept-alive connection, so it goes now rather than when the peer leaves.
void HttpConnection::beginResponse()
{
    HttpResponse* previous = response;
    response = new HttpResponse(this);
    if (parser->http_major == 0 || parser->http_minor == 0)
        response->keepAlive = false;
    connect(this, &HttpConnection::connectionClosed, response, &HttpResponse::onConnectionClosed);
    connect(response, &HttpResponse::done, this, &HttpConnection::responseDone);
    disconnect(socket, &QAbstractSocket::disconnected, this, &HttpConnection::onSocketDisconnectedWithDelete);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpConnection::onSocketDisconnected, Qt::UniqueConnection);
    setParent(response);
    if (previous && previous->finished)
        previous->deleteLater();
}

bool HttpConnection::declaresOversizedBody() const
{
    return (parser->flags & F_CONTENTLENGTH) && parser->content_length > __maxRequestBodySize;
}

// Answers 413 and closes, unless the user has begun its own answer; in both
// cases nothing of the body is kept. The caller stops the parser.
void HttpConnection::refuseOversizedBody()
{
    request->requestBody.clear();
    if (response->headWritten || response->finished) {
        closeOnceSent();
        return;
    }
    response->headers.clear();
    response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
    response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    response->writeHead(HttpStatus::RequestEntityTooLarge);
    response->end();
}

bool HttpConnection::reserveBody()
{
    if (!request || !request->bodyStored)
        return true;
    qint64 size = 0;
    if (parser->flags & F_CHUNKED)
        size = __maxRequestBodySize;
    else if (parser->flags & F_CONTENTLENGTH)
        size = static_cast<qint64>(parser->content_length);
    if (size == 0)
        return true;
    if (!bodyBudget->reserve(size))
        return false;
    request->bodyBudget = bodyBudget;
    request->reservedBodyBytes = size;
    if (!(parser->flags & F_CHUNKED))
        request->requestBody.reserve(static_cast<int>(size));
    // The body may come in large reads: its bytes are in the budget, and a
    // server busy with other requests then needs few turns to take it.
    readLimit = qMax(__readBufferSize, size);
    return true;
}

// Stops reading the body until the budget has room for it; the time the
// connection waits for the server does not count against its client.
void HttpConnection::waitForBodyBudget()
{
    waitingForBodyBudget = true;
    requestTimer->stop();
    connect(bodyBudget.get(), &HttpBodyBudget::released, this, &HttpConnection::scheduleResume);
    http_parser_pause(parser.get(), 1);
}

HttpConnection* HttpConnection::connectionOf(http_parser* parser)
{
    return static_cast<HttpConnection*>(parser->data);
}

int HttpConnection::messageBegin(http_parser* parser)
{
    HttpConnection* connection = connectionOf(parser);
    connection->awaitingRequestLine = false;
    connection->fieldLines.clear();
    connection->fieldHasValue = false;
    connection->targetBytes.clear();
    connection->targetBytes.reserve(targetReserve);
    connection->bodyBytesReceived = 0;
    if (connection->request)
        connection->request->deleteLater();
    connection->request = new HttpRequest(connection);
    return 0;
}

int HttpConnection::url(http_parser* parser, const char* at, size_t length)
{
    connectionOf(parser)->targetBytes.append(at, static_cast<int>(length));
    return 0;
}

// A field's name and value may each arrive in several pieces; the next name
// after a value (even an empty one) begins a new field. Neither holds a line
// end, and a name no colon.
int HttpConnection::headerField(http_parser* parser, const char* at, size_t length)
{
    HttpConnection* connection = connectionOf(parser);
    if (connection->fieldHasValue) {
        connection->fieldLines.append('\n');
        connection->fieldHasValue = false;
    }
    connection->fieldLines.append(at, static_cast<int>(length));
    return 0;
}

int HttpConnection::headerValue(http_parser* parser, const char* at, size_t length)
{
    HttpConnection* connection = connectionOf(parser);
    if (!connection->fieldHasValue) {
        connection->fieldLines.append(':');
        connection->fieldHasValue = true;
    }
    connection->fieldLines.append(at, static_cast<int>(length));
    return 0;
}

// A non-zero return stops the parser for good: it then drops every later
// byte of the connection, as for a malformed request.
int HttpConnection::headersComplete(http_parser* parser)
{
    HttpConnection* connection = connectionOf(parser);
    HttpRequest* request = connection->request;
    if (!request)
        return -1;
    request->requestMethod = requestMethodOf(*parser);
    request->requestHttpVersion = QStringLiteral("%1.%2").arg(parser->http_major).arg(parser->http_minor);
    http_parser_url parts;
    http_parser_url_init(&parts);
    const QByteArray& target = connection->targetBytes;
    if (http_parser_parse_url(target.constData(), static_cast<size_t>(target.size()), parser->method == HTTP_CONNECT,
                              &parts) == 0)
        request->requestUrl = createUrl(target, parts);
    request->requestHeaders = headersFrom(connection->fieldLines);
    connection->fieldLines.clear();
    request->requestRemoteAddress = connection->socket->peerAddress().toString();
    connection->beginResponse();
    if (connection->declaresOversizedBody()) {
        connection->refuseOversizedBody();
        return -1;
    }
    emit connection->newRequest(request, connection->response);
    if (!connection->reserveBody())
        connection->waitForBodyBudget();
    return 0;
}

int HttpConnection::body(http_parser* parser, const char* at, size_t length)
{
    HttpConnection* connection = connectionOf(parser);
    if (!connection->request)
        return -1;
    connection->bodyBytesReceived += static_cast<qint64>(length);
    if (connection->bodyBytesReceived > __maxRequestBodySize) {
        connection->refuseOversizedBody();
        return -1;
    }
    emit connection->request->data(QByteArray(at, static_cast<int>(length)));
    return 0;
}

int HttpConnection::messageComplete(http_parser* parser)
{
    HttpConnection* connection = connectionOf(parser);
    if (!connection->request)
        return -1;
    connection->requestTimer->stop();
    connection->readLimit = __readBufferSize;
    connection->request->complete = true;
    emit connection->request->end();
    if (connection->closing)
        return -1;
    ++connection->requestsThisTurn;
    connection->awaitingRequestLine = true;
    connection->emptyLines = EmptyLinesBeforeRequest();
    http_parser_pause(parser, 1);
    return 0;
}

bool HttpConnection::hasUrlField(const http_parser_url& parts, int field)
{
    return (parts.field_set & (1 << field)) != 0;
}

QString HttpConnection::getField(const QByteArray& target, const http_parser_url& parts, int field)
{
    return QString::fromUtf8(target.constData() + parts.field_data[field].off, parts.field_data[field].len);
}

QString HttpConnection::checkAndGetField(const QByteArray& target, const http_parser_url& parts, int field)
{
    return hasUrlField(parts, field) ? getField(target, parts, field) : QString();
}

QUrl HttpConnection::createUrl(const QByteArray& target, const http_parser_url& parts)
{
    QUrl result;
    result.setScheme(checkAndGetField(target, parts, UF_SCHEMA));
    result.setHost(checkAndGetField(target, parts, UF_HOST), QUrl::DecodedMode);
    if (hasUrlField(parts, UF_PORT))
        result.setPort(parts.port);
    result.setPath(checkAndGetField(target, parts, UF_PATH), QUrl::DecodedMode);
    setUrlQuery(result, checkAndGetField(target, parts, UF_QUERY));
    result.setFragment(checkAndGetField(target, parts, UF_FRAGMENT), QUrl::TolerantMode);
    result.setUserInfo(checkAndGetField(target, parts, UF_USERINFO), QUrl::TolerantMode);
    return result;
}

void HttpConnection::setUrlQuery(QUrl& url, const QString& query)
{
    url.setQuery(query, QUrl::TolerantMode);
}

} // namespace HttpCommunication
