#pragma once

#include "HeaderHash.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <memory>

namespace HttpCommunication {

class HttpBodyBudget;
class HttpConnection;

// One request received on a connection: request line, headers and, once the
// user asked for it with storeBody(), the body.
class HttpRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HeaderHash headers READ headers)
    Q_PROPERTY(QString remoteAddress READ remoteAddress)
    Q_PROPERTY(QString method READ methodString)
    Q_PROPERTY(QUrl url READ url)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QString httpVersion READ httpVersion)

public:
    enum HttpMethod {
        HTTP_DELETE = 0,
        HTTP_GET = 1,
        HTTP_HEAD = 2,
        HTTP_POST = 3,
        HTTP_PUT = 4,
        HTTP_CONNECT = 5,
        HTTP_OPTIONS = 6,
        HTTP_TRACE = 7,
        HTTP_COPY = 8,
        HTTP_LOCK = 9,
        HTTP_MKCOL = 10,
        HTTP_MOVE = 11,
        HTTP_PROPFIND = 12,
        HTTP_PROPPATCH = 13,
        HTTP_SEARCH = 14,
        HTTP_UNLOCK = 15,
        HTTP_REPORT = 16,
        HTTP_MKACTIVITY = 17,
        HTTP_CHECKOUT = 18,
        HTTP_MERGE = 19,
        HTTP_MSEARCH = 20,
        HTTP_NOTIFY = 21,
        HTTP_SUBSCRIBE = 22,
        HTTP_UNSUBSCRIBE = 23,
        HTTP_PATCH = 24,
        HTTP_PURGE = 25,
    };
    Q_ENUM(HttpMethod)

    explicit HttpRequest(HttpConnection* connection);
    // Gives back the part of its server's body budget that it holds.
    ~HttpRequest() override;

    // The value of a header; names are matched in lower case.
    QString header(const QString& field) const;
    const HeaderHash& headers() const;
    const QString& httpVersion() const;
    const QUrl& url() const;
    // The URL's path, fully decoded.
    QString path() const;
    const QString& remoteAddress() const;
    HttpMethod method() const { return requestMethod; }
    const QByteArray& body() const { return requestBody; }
    // False when the connection closed before the whole message arrived.
    bool isComplete() const { return complete; }

    // The enumerator's name ("HTTP_POST"), or a null text for a value without one.
    static QString methodToString(HttpMethod method);
    QString methodString() const;

    // From now on every body block is appended to body(). Call it from the
    // newRequest slot, before any body byte is parsed.
    void storeBody();

signals:
    // One block of the body, de-chunked, as it arrives.
    void data(const QByteArray& data);
    // The message is complete, or the connection closed before that.
    void end();

private slots:
    void appendBody(const QByteArray& body);

private:
    friend class HttpConnection;

    HttpConnection* connection;
    HeaderHash requestHeaders;
    HttpMethod requestMethod = HTTP_GET;
    QUrl requestUrl;
    QString requestHttpVersion;
    QString requestRemoteAddress;
    QByteArray requestBody;
    bool complete = false;
    bool bodyStored = false;
    // The part of the body budget held for this request's body.
    std::shared_ptr<HttpBodyBudget> bodyBudget;
    qint64 reservedBodyBytes = 0;
};

} // namespace HttpCommunication
