#pragma once

#include "HeaderHash.h"
#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QTcpSocket;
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
// Ownership: a Qt child of the server until the headers of its first request
// are complete, then a Qt child of the response of its latest request. The
// socket and the current request are its own Qt children.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    // A body that grows past this is refused with 413 and the connection is closed.
    static constexpr qint64 __maxRequestBodySize = 4 * 1024 * 1024;
    // The request line and headers of a request, at most; a longer head is
    // treated as malformed.
    static constexpr qint64 __maxHeadBytes = 8 * 1024;
    // Bytes received and not yet parsed, at most: beyond them Qt stops reading
    // from the network while the parser waits.
    static constexpr qint64 __readBufferSize = 64 * 1024;
    // Answers not yet sent beyond which the next request waits.
    static constexpr qint64 __maxUnsentBytes = 64 * 1024;
    // A connection that has not completed a request this long after it opened,
    // or after its previous answer ended, is closed: idle, trickling, stuck
    // after a malformed request, or not taking its answers.
    static constexpr int __requestTimeoutMs = 10000;

    // budget: the body budget of the server; without one, the connection has
    // one of its own, of one body of the largest size.
    HttpConnection(QTcpSocket* socket, QObject* parent, std::shared_ptr<HttpBodyBudget> budget = nullptr);
    ~HttpConnection() override;

    void write(const QByteArray& data);
    void flush();
    void waitForBytesWritten();

signals:
    void newRequest(HttpRequest* request, HttpResponse* response);
    void allBytesWritten();
    void connectionClosed();

private slots:
    void parseRequest();
    void responseDone();
    void onSocketDisconnectedWithDelete();
    void onSocketDisconnected();
    void invalidateRequest();
    void updateWriteCount(qint64 count);
    // Goes on parsing after a wait for an answer, for the client to take its
    // answers or for the body budget.
    void resumeParsing();
    void onRequestTimeout();

private:
    void configureParser();
    // Parses the bytes not yet parsed; keeps those after a pause.
    void executeParser();
    bool isReadyForNextRequest() const;
    // Reserves the body of a request that stores it; false when it does not fit now.
    bool reserveBody();
    void waitForBodyBudget();
    bool countHeadBytes(size_t length);
    void storePendingHeader();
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

    QTcpSocket* socket;
    std::shared_ptr<HttpBodyBudget> bodyBudget;
    QTimer* requestTimer;
    std::unique_ptr<http_parser> parser;
    std::unique_ptr<http_parser_settings> parserSettings;
    HttpRequest* request = nullptr;
    // The response of the latest request; it is this connection's Qt parent.
    HttpResponse* response = nullptr;
    QByteArray targetBytes;
    HeaderHash headers;
    QString pendingHeaderName;
    QString pendingHeaderValue;
    bool pendingHeaderHasValue = false;
    qint64 headBytes = 0;
    qint64 bodyBytesReceived = 0;
    QByteArray unparsed;
    // The parser runs: a nested event loop of a callback must not run it again.
    bool parsing = false;
    bool waitingForBodyBudget = false;
    // The connection closes (an answer closes it, the time-out expired or the
    // client left): nothing more is parsed.
    bool closing = false;
    qint64 bytesQueued = 0;
    qint64 bytesConfirmed = 0;
};

} // namespace HttpCommunication
