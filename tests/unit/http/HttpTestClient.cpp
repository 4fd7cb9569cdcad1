/*
 * A raw socket client appends each readyRead to one buffer. readResponse cuts complete responses
 * off its front by reading Content-Length from the head, and readUntilClosed drains whatever
 * remains once the server has closed. The free helpers build a POST, split a response at its blank
 * line and recognise a Date header line.
 */
#include "HttpTestClient.h"

#include "ClientSockets.h"
#include "WaitUntil.h"

#include <QHostAddress>
#include <QRegularExpression>

HttpTestClient::HttpTestClient(quint16 port)
{
    // One buffer gathers every arrival, so a response split over reads, or several arriving
    // together, are separated later by completeResponseLength.
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
}

bool HttpTestClient::waitConnected()
{
    return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
}

void HttpTestClient::send(const QByteArray& bytes)
{
    // The result of the wait is not checked: the bytes are written either way.
    waitConnected();
    socket.write(bytes);
    socket.flush();
}

QByteArray HttpTestClient::readResponse()
{
    if (!waitUntil([this] { return completeResponseLength() > 0; }))
        return {};
    const int length = completeResponseLength();
    const QByteArray response = received.left(length);
    received.remove(0, length);
    return response;
}

int HttpTestClient::completeResponseLength() const
{
    // Zero means that no complete response is buffered yet; a complete one is always at least 4
    // bytes, the blank line.
    const int headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return 0;
    const QRegularExpression contentLength(QStringLiteral("\r\ncontent-length: *(\\d+)\r\n"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The head is cut just after the last header's CRLF so the pattern, which needs a CRLF on both
    // sides, can match the last header but never the status line. With "HTTP/1.1 200
    // OK\r\nContent-Length: 5\r\n\r\nhello" headEnd is 34, so the length is 34 + 4 + 5 = 43.
    const auto match = contentLength.match(QString::fromLatin1(received.left(headEnd + 2)));
    // With no Content-Length the body is taken to be empty.
    const int length = headEnd + 4 + (match.hasMatch() ? match.captured(1).toInt() : 0);
    return received.size() >= length ? length : 0;
}

QByteArray HttpTestClient::readUntilClosed()
{
    waitClosed();
    // This picks up bytes that arrived but were not yet delivered through readyRead before the
    // close.
    received += socket.readAll();
    QByteArray rest;
    // The swap returns the buffer and leaves it empty.
    rest.swap(received);
    return rest;
}

bool HttpTestClient::waitClosed()
{
    return waitUntil([this] { return isClosed(); });
}

bool HttpTestClient::isClosed() const
{
    return socket.state() == QAbstractSocket::UnconnectedState;
}

void HttpTestClient::close()
{
    socket.close();
}

void HttpTestClient::resetConnection()
{
    // The descriptor is read before abort, since a socket that is no longer connected reports
    // none.
    resetOnClose(socket.socketDescriptor());
    socket.abort();
}

QByteArray post(const QByteArray& body)
{
    return "POST /rpc HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

ResponseParts splitResponse(const QByteArray& response)
{
    const int headEnd = response.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return {};
    // Without a blank line both parts are empty; otherwise the body starts just past the four
    // separator bytes.
    return {QString::fromLatin1(response.left(headEnd)).split(QStringLiteral("\r\n")), response.mid(headEnd + 4)};
}

bool isDateLine(const QString& line)
{
    // The pattern is static, so it is compiled once, and it is anchored to the whole line.
    static const QRegularExpression date(QStringLiteral(
        "^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "\\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"));
    return date.match(line).hasMatch();
}
