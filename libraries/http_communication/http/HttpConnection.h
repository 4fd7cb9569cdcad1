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
struct http_parser;
struct http_parser_settings;
struct http_parser_url;

namespace HttpCommunication {

// One accepted TCP connection: parses the requests that arrive on it, one
// after the other, and carries their responses back.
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

    HttpConnection(QTcpSocket* socket, QObject* parent);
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

private:
    void configureParser();
    void executeParser(const QByteArray& data);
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
    qint64 bodyBytesReceived = 0;
    qint64 bytesQueued = 0;
    qint64 bytesConfirmed = 0;
};

} // namespace HttpCommunication
