/*
 * Hands out the parts of one request, which the connection fills in directly as a friend, and
 * keeps its body on request. storeBody routes each data block into the body, and the destructor
 * returns whatever body budget the connection placed on the request.
 */
#include "HttpRequest.h"

#include "HttpBodyBudget.h"
#include "HttpConnection.h"

#include <QMetaEnum>

namespace HttpCommunication {

namespace {

// The headers property is declared by this name; it reads as invalid unless
// the name is known to the meta-type system.
const int headerHashTypeId = qRegisterMetaType<HeaderHash>("HeaderHash");

} // namespace

// The connection is the Qt parent, so the request is deleted with it; this URL stands until the
// request target has been parsed.
HttpRequest::HttpRequest(HttpConnection* connection)
    : QObject(connection), connection(connection), requestUrl(QStringLiteral("http://localhost/"))
{
}

HttpRequest::~HttpRequest()
{
    // Only a request that was given a budget holds a share of it, and that share may be zero
    // bytes.
    if (bodyBudget)
        bodyBudget->release(reservedBodyBytes);
}

QString HttpRequest::header(const QString& field) const
{
    // The name is lowered before lookup, so "Content-Type" finds the entry "content-type"; a
    // missing header gives a null text.
    return requestHeaders.value(field.toLower());
}

const HeaderHash& HttpRequest::headers() const
{
    return requestHeaders;
}

const QString& HttpRequest::httpVersion() const
{
    return requestHttpVersion;
}

const QUrl& HttpRequest::url() const
{
    return requestUrl;
}

QString HttpRequest::path() const
{
    return requestUrl.path(QUrl::FullyDecoded);
}

const QString& HttpRequest::remoteAddress() const
{
    return requestRemoteAddress;
}

QString HttpRequest::methodToString(HttpMethod method)
{
    return QString::fromLatin1(QMetaEnum::fromType<HttpMethod>().valueToKey(method));
}

QString HttpRequest::methodString() const
{
    return methodToString(requestMethod);
}

void HttpRequest::storeBody()
{
    bodyStored = true;
    // UniqueConnection makes a second call harmless: each block is still appended only once.
    connect(this, &HttpRequest::data, this, &HttpRequest::appendBody, Qt::UniqueConnection);
}

void HttpRequest::appendBody(const QByteArray& body)
{
    requestBody.append(body);
}

} // namespace HttpCommunication
