#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpSocket>

// The smallest complete HTTP/1.1 request.
inline const QByteArray http11Get = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";

// A raw TCP client on the test's own thread: what it sends and receives are
// exact bytes, and every wait keeps the thread's events (and so the server
// under test) running.
class HttpTestClient
{
public:
    explicit HttpTestClient(quint16 port);

    bool waitConnected();
    // Writes the bytes at once, so that they reach the server as one piece.
    void send(const QByteArray& bytes);
    // Waits for one whole response (head, and a body of its Content-Length)
    // and takes it out of what was received; empty on time-out.
    QByteArray readResponse();
    // Waits until the server has closed the connection; returns what was
    // received and not yet taken.
    QByteArray readUntilClosed();
    bool waitClosed();
    bool isClosed() const;
    // Closes normally: the server takes it as the end of the client's input
    // and still sends its answers.
    void close();
    // Leaves with a reset, as a client that is gone for good: the server
    // drops what it would still send.
    void resetConnection();

private:
    int completeResponseLength() const;

    QTcpSocket socket;
    QByteArray received;
};

// An HTTP/1.1 POST of the body to /rpc, with its Content-Length.
QByteArray post(const QByteArray& body);

// A response split at its empty line: the head's lines and the body.
struct ResponseParts
{
    QStringList headLines;
    QByteArray body;
};
ResponseParts splitResponse(const QByteArray& response);

// True for a line such as "Date: Sun, 14 Dec 2025 08:05:09 GMT".
bool isDateLine(const QString& line);
