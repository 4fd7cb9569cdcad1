#pragma once

#include <QByteArray>
#include <functional>

// A blocking TCP connection to 127.0.0.1 for the daemon's XML-RPC port: the
// exact bytes of a request, from any thread, nothing of it in an event loop.
class RawHttpConnection
{
public:
    // A receive gives up when no byte comes for receiveTimeoutMs.
    explicit RawHttpConnection(int port, int receiveTimeoutMs = 10000);
    ~RawHttpConnection();
    RawHttpConnection(const RawHttpConnection&) = delete;
    RawHttpConnection& operator=(const RawHttpConnection&) = delete;

    // Sends the bytes, or as many as the server takes before it closes.
    void send(const QByteArray& bytes);
    // Ends the sending direction only, as nc -N does; the connection still reads.
    void shutdownWrite();
    // Receives until the text has arrived count times in all, or the server closes.
    QByteArray receive(const QByteArray& text, int count);
    QByteArray receiveUntilClosed();

private:
    // Receives until done() holds for what arrived, the server closes or the receive time-out passes without a byte.
    QByteArray receiveUntil(const std::function<bool(const QByteArray&)>& done);

    int descriptor;
};

// A POST (or another method) of the body to /, with its Content-Length.
QByteArray post(const QByteArray& body, const QByteArray& method = "POST");
QByteArray methodCall(const QByteArray& name, const QByteArray& params);
QByteArray param(const QByteArray& value);
