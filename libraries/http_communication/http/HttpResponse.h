#pragma once

#include "HeaderHash.h"
#include "HttpStatus.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

namespace HttpCommunication {

class HttpConnection;

// The answer to one request, written on the connection that carried it:
// status line, the user's headers, the automatic Connection and Date
// headers, the body and the end. It has no Qt parent and deletes itself once
// it has ended and the connection has closed. A user may hold it after its
// connection has gone: its writes are then refused with a warning, and
// flush() and waitForBytesWritten() do nothing.
class HttpResponse : public QObject
{
    Q_OBJECT

public:
    explicit HttpResponse(HttpConnection* connection);
    ~HttpResponse() override;

signals:
    void allBytesWritten();
    void done();

public slots:
    // Header names are kept as given; a header set after writeHead() is never sent.
    void setHeader(const QString& field, const QString& value);
    void writeHead(HttpStatus::Code statusCode);
    void write(const QByteArray& data);
    void flush();
    void waitForBytesWritten();
    void end(const QByteArray& data = QByteArray());

private slots:
    void onConnectionClosed();

private:
    friend class HttpConnection;

    void writeHeaders();
    void noteSpecialHeader(const QString& field, const QString& value);
    void writeHeader(const char* field, const QString& value);

    QPointer<HttpConnection> connection;
    HeaderHash headers;
    bool headWritten = false;
    bool connectionHeaderSent = false;
    bool contentLengthSent = false;
    bool transferEncodingSent = false;
    bool dateSent = false;
    bool keepAlive = true;
    bool closeAfterEnd = false;
    bool chunkedBody = false;
    bool finished = false;
};

} // namespace HttpCommunication
