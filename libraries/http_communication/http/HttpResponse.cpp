/*
 * Builds an HTTP/1.1 answer on its connection: setHeader collects headers, writeHead writes the
 * status line, headers and blank line, write passes body bytes through, and end marks the answer
 * finished and emits done. While the head is written, the Connection, Transfer-Encoding,
 * Content-Length and Date headers are noted to decide the automatic headers and whether the
 * connection closes after the answer (closeAfterEnd). Calls out of that order, or after the
 * connection has gone, are refused with a warning.
 */
#include "HttpResponse.h"

#include "HttpConnection.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>

namespace HttpCommunication {

namespace {

// The text up to its first NUL character.
QString cutAtNul(const QString& text)
{
    const int nul = text.indexOf(QChar(u'\0'));
    // A value "a\0b" becomes "a"; a value without a NUL is returned unchanged.
    return nul < 0 ? text : text.left(nul);
}

QString httpDateNow()
{
    // The C locale gives English day and month abbreviations whatever the system locale, and the
    // UTC time is labelled GMT.
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
           QStringLiteral(" GMT");
}

} // namespace

HttpResponse::HttpResponse(HttpConnection* connection) : connection(connection)
{
    // The connection's signal is passed on as this response's own, so a user needs only the
    // response.
    connect(connection, &HttpConnection::allBytesWritten, this, &HttpResponse::allBytesWritten);
}

HttpResponse::~HttpResponse() = default;

void HttpResponse::setHeader(const QString& field, const QString& value)
{
    if (finished) {
        qWarning() << "HttpResponse::setHeader() Cannot set headers after response has finished.";
        return;
    }
    headers.insert(field, value);
}

void HttpResponse::writeHead(HttpStatus::Code statusCode)
{
    // connection is a QPointer, so it reads as null once the connection has been destroyed.
    if (finished || !connection) {
        qWarning() << "HttpResponse::writeHead() Cannot write headers after connection has closed.";
        return;
    }
    if (headWritten) {
        qWarning() << "HttpResponse::writeHead() Already called once for this response.";
        return;
    }
    // The version is always 1.1, whatever the request's.
    connection->write(QStringLiteral("HTTP/1.1 %1 %2\r\n")
                          .arg(static_cast<int>(statusCode))
                          .arg(HttpStatus::codeToString(statusCode))
                          .toLatin1());
    writeHeaders();
    connection->write(QByteArrayLiteral("\r\n"));
    headWritten = true;
}

void HttpResponse::write(const QByteArray& data)
{
    if (finished || !connection) {
        qWarning() << "HttpResponse::write() Cannot write body after connection has closed.";
        return;
    }
    if (!headWritten) {
        qWarning() << "HttpResponse::write() You must call writeHead() before writing body data.";
        return;
    }
    connection->write(data);
}

void HttpResponse::flush()
{
    if (connection)
        connection->flush();
}

void HttpResponse::waitForBytesWritten()
{
    if (connection)
        connection->waitForBytesWritten();
}

// Finished before done() is emitted: a connection that closes at once on
// done() (nothing left to send) then finds the response finished and lets it go.
void HttpResponse::end(const QByteArray& data)
{
    // A response whose connection closed first was only marked finished by onConnectionClosed;
    // this later end() is what deletes it.
    if (finished) {
        qWarning() << "HttpResponse::end() Cannot write end after connection has closed.";
        deleteLater();
        return;
    }
    // Data given with end still needs writeHead first, or it is dropped with a warning while the
    // answer is finished anyway.
    if (!data.isEmpty())
        write(data);
    finished = true;
    emit done();
}

void HttpResponse::onConnectionClosed()
{
    // An unfinished response is only marked finished here, so that its later end() takes the
    // deleting branch.
    if (finished)
        deleteLater();
    else
        qWarning() << "Socket connection was closed before response was written!";
    finished = true;
}

void HttpResponse::writeHeaders()
{
    if (finished)
        return;
    for (auto header = headers.cbegin(); header != headers.cend(); ++header) {
        noteSpecialHeader(header.key(), header.value());
        // Each user header is written under its given name, with the value cut at its first NUL.
        writeHeader(header.key().toLatin1().constData(), cutAtNul(header.value()));
    }
    // With keepAlive true by default: a Content-Length header yields "Connection: keep-alive",
    // while no length and no chunked encoding yields "close". A user "Connection: keep-alive"
    // without a length still ends in closeAfterEnd, set just below.
    if (!connectionHeaderSent) {
        if (keepAlive && (contentLengthSent || chunkedBody)) {
            writeHeader("Connection", QStringLiteral("keep-alive"));
        } else {
            closeAfterEnd = true;
            writeHeader("Connection", QStringLiteral("close"));
        }
    }
    // Without a length the body ends with the connection.
    if (!contentLengthSent && !transferEncodingSent)
        closeAfterEnd = true;
    // A Date header is added only when the user set none.
    if (!dateSent)
        writeHeader("Date", httpDateNow());
}

void HttpResponse::noteSpecialHeader(const QString& field, const QString& value)
{
    // Names match in any case, so "CONNECTION" counts too; any value other than "close" counts as
    // keep-alive.
    if (field.compare(QLatin1String("connection"), Qt::CaseInsensitive) == 0) {
        connectionHeaderSent = true;
        if (value.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0)
            closeAfterEnd = true;
        else
            keepAlive = true;
    } else if (field.compare(QLatin1String("transfer-encoding"), Qt::CaseInsensitive) == 0) {
        // Any Transfer-Encoding stops the no-length close below, but only "chunked" counts for
        // keep-alive above.
        transferEncodingSent = true;
        if (value.compare(QLatin1String("chunked"), Qt::CaseInsensitive) == 0)
            chunkedBody = true;
    } else if (field.compare(QLatin1String("content-length"), Qt::CaseInsensitive) == 0) {
        contentLengthSent = true;
    } else if (field.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0) {
        dateSent = true;
    }
}

void HttpResponse::writeHeader(const char* field, const QString& value)
{
    if (finished) {
        qWarning() << "HttpResponse::writeHeader() Cannot write headers after response has finished.";
        return;
    }
    // The name goes out as the bytes it was given, and the value as UTF-8.
    connection->write(QByteArray(field));
    connection->write(QByteArrayLiteral(": "));
    connection->write(value.toUtf8());
    connection->write(QByteArrayLiteral("\r\n"));
}

} // namespace HttpCommunication
