#pragma once

#include "EmptyLinesBeforeRequest.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "qt/TcpInput.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

class QAbstractSocket;
class QTimer;
struct http_parser;
struct http_parser_settings;
struct http_parser_url;

namespace HttpCommunication {

class HttpBodyBudget;

// One accepted TCP connection: parses the requests that arrive on it, one
// after the other, and carries their responses back.
//
// One request at a time: the next request is parsed once the previous one has
// been answered and the client has taken most of its answers, so that
// answers go out in order, a handler waiting in a nested event loop is not
// entered again for the same connection, and a client that sends without
// reading is held back by TCP. Nothing after a request whose answer closes
// the connection is parsed.
//
// A bounded share of the event loop: one read of the network and at most
// __requestsPerTurn requests a turn, so that a client pipelining thousands
// of requests does not hold up the others; what it sent beyond them waits
// for the next turn. Each request costs the same, however many follow it.
//
// The socket is unbuffered (TcpListener): bytes are read only when the
// connection is ready for them. A client that shuts down its sending side
// after its requests still gets every answer: the connection closes once the
// requests that arrived whole have been answered. A client that resets the
// connection is noticed also while its request is being carried out.
//
// Ownership: a Qt child of the server until the headers of its first request
// are complete, then a Qt child of the response of its latest request. The
// socket and the current request are its own Qt children.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    // A body that grows past this is refused with 413 and the connection is closed.
    static constexpr qint64 __maxRequestBodySize = 4 * 1024 * 1024;
    // The head of a request, at most, counted in the bytes that arrive: request
    // line, field lines and their line ends. A longer head is treated as
    // malformed. The empty lines that may come before the request line
    // (EmptyLinesBeforeRequest) are no part of it.
    static constexpr qint64 __maxHeadBytes = 8 * 1024;
    // Bytes read from the network at once, at most, except while a stored body
    // is read: it may come in one read of its size.
    static constexpr qint64 __readBufferSize = 64 * 1024;
    // Requests parsed in one turn of the event loop, at most.
    static constexpr int __requestsPerTurn = 16;
    // Answers not yet sent beyond which the next request waits.
    static constexpr qint64 __maxUnsentBytes = 64 * 1024;
    // A connection that has not completed a request this long after it opened,
    // or after its previous answer ended, is closed: idle, trickling, stuck
    // after a malformed request, or not taking its answers. The time counts
    // only against the client: when it runs out while the server is behind
    // (bytes of the client wait to be read, or answers to be handed to the
    // system, because the server was held elsewhere), the connection waits
    // __requestTimeoutGraceMs more and is judged again.
    static constexpr int __requestTimeoutMs = 10000;
    static constexpr int __requestTimeoutGraceMs = 1000;
    // A connection that closes after its last answer has been handed to the
    // system ends its output and reads and drops what the client still sends,
    // until the client closes or this time has passed: closed at once with
    // the client's bytes unread, the system would reset the connection, and
    // the reset may destroy the answer on its way (a 413 to a client still
    // sending its body, for one).
    static constexpr int __lingerMs = 2000;

    // budget: the body budget of the server; without one, the connection has
    // one of its own, of one body of the largest size.
    HttpConnection(QAbstractSocket* socket, QObject* parent, std::shared_ptr<HttpBodyBudget> budget = nullptr);
    ~HttpConnection() override;

    // The pieces of a response go to the network together: when it ends, on
    // flush(), or once the event loop turns.
    void write(const QByteArray& data);
    void flush();
    void waitForBytesWritten();

    // Waits for its client's next request, or the rest of one (idle,
    // trickling, or stuck after a malformed request), with nothing owed to
    // the client: no request in hand, no answer unsent, and no bytes from the
    // client waiting to be parsed, neither here nor in the system.
    bool isWaitingForRequest() const;
    // When that wait began.
    std::chrono::steady_clock::time_point waitingSince() const;
    // Closes at once, dropping what is unsent.
    void abort();

signals:
    void newRequest(HttpRequest* request, HttpResponse* response);
    void allBytesWritten();
    void connectionClosed();
    // The connection may have begun waiting for a request (isWaitingForRequest),
    // since waitingSince(): its client's bytes have been parsed, its answers
    // sent, or its previous request answered.
    void mayWaitForRequest();

private slots:
    void parseRequest();
    void responseDone();
    void onSocketDisconnectedWithDelete();
    void onSocketDisconnected();
    void invalidateRequest();
    void updateWriteCount(qint64 count);
    // Goes on parsing after a wait for an answer, for the client to take its
    // answers, for the body budget or for the next turn.
    void resumeParsing();
    // Resumes parsing in a later turn of the event loop, once.
    void scheduleResume();
    void onRequestTimeout();

private:
    void configureParser();
    // Reads and parses one turn's share of the client's bytes.
    void parseTurn();
    // Parses the bytes not yet parsed; keeps those after a pause.
    void executeParser();
    void dropEmptyLines();
    // Parses on in a later turn when the client's bytes, or the end of its
    // input, wait in the system.
    void readOnInNextTurn();
    // Nothing more to read for now: the client may have ended its input, or gone.
    void takeEndOfInput(TcpInput::State input);
    void closeOnceSent();
    // Once every answer is with the system: ends the output and drops the input (__lingerMs).
    void lingerOnceSent();
    // Reads and drops what has arrived; closes once the client's input has ended.
    void dropInput();
    void sendOutput();
    qint64 unsentBytes() const;
    bool isReadyForNextRequest() const;
    // Ready, and this turn's share of requests not yet parsed.
    bool mayParseNextRequestNow() const;
    void startWaitingForClient();
    // What holds the connection up is the server, not the client.
    bool isServerBehind();
    // Reserves the body of a request that stores it; false when it does not fit now.
    bool reserveBody();
    void waitForBodyBudget();
    void beginResponse();
    bool declaresOversizedBody() const;
    void refuseOversizedBody();

    static HttpConnection* connectionOf(http_parser* parser);
    static int messageBegin(http_parser* parser);
    static int url(http_parser* parser, const char* at, size_t length);
    static int headerField(http_parser* parser, const char* at, size_t length);
    static int headerValue(http_parser* parser, const char* at, size_t length);
    static int headersComplete(http_parser* parser);
    static int body(http_parser* parser, const char* at, size_t length);
    static int messageComplete(http_parser* parser);

    static bool hasUrlField(const http_parser_url& parts, int field);
    static QString getField(const QByteArray& target, const http_parser_url& parts, int field);
    static QString checkAndGetField(const QByteArray& target, const http_parser_url& parts, int field);
    static QUrl createUrl(const QByteArray& target, const http_parser_url& parts);
    static void setUrlQuery(QUrl& url, const QString& query);

    QAbstractSocket* socket;
    std::shared_ptr<HttpBodyBudget> bodyBudget;
    QTimer* requestTimer;
    std::chrono::steady_clock::time_point waitStarted;
    std::unique_ptr<http_parser> parser;
    std::unique_ptr<http_parser_settings> parserSettings;
    HttpRequest* request = nullptr;
    // The response of the latest request; it is this connection's Qt parent.
    HttpResponse* response = nullptr;
    QByteArray targetBytes;
    // From the end of a request (and the start) to the next request line,
    // when the empty lines before it are taken.
    bool awaitingRequestLine = true;
    EmptyLinesBeforeRequest emptyLines;
    // The header fields of the head being parsed, as they arrive: each name,
    // a colon and its value, and a line end between fields. A head of
    // thousands of tiny fields takes its bytes, not an entry of a table
    // each, until it is complete.
    QByteArray fieldLines;
    bool fieldHasValue = false;
    qint64 bodyBytesReceived = 0;
    // Bytes read and not yet parsed: those from unparsedOffset on.
    QByteArray unparsed;
    int unparsedOffset = 0;
    qint64 readLimit = __readBufferSize;
    int requestsThisTurn = 0;
    bool resumeScheduled = false;
    // Written by responses, not yet handed to the socket.
    QByteArray output;
    // The parser runs: a nested event loop of a callback must not run it again.
    bool parsing = false;
    bool waitingForBodyBudget = false;
    // The connection closes (an answer closes it, the time-out expired or the
    // client left): nothing more is parsed.
    bool closing = false;
    bool lingering = false;
    qint64 bytesQueued = 0;
    qint64 bytesConfirmed = 0;
};

} // namespace HttpCommunication
