/*
 * A blocking loopback TCP client that sends exact request bytes and reads until a condition holds,
 * plus builders for HTTP requests and XML-RPC calls. Both receive calls go through receiveUntil
 * and differ only in the stop test, and the receive time-out set at construction bounds each wait.
 */
#include "RawHttpConnection.h"

#include "ClientSockets.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

RawHttpConnection::RawHttpConnection(int port, int receiveTimeoutMs) : descriptor(::socket(AF_INET, SOCK_STREAM, 0))
{
    // Milliseconds split into seconds and microseconds: 1500 gives {1, 500000}.
    timeval timeout{receiveTimeoutMs / 1000, receiveTimeoutMs % 1000 * 1000};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    connectToLoopback(descriptor, static_cast<quint16>(port));
}

RawHttpConnection::~RawHttpConnection()
{
    ::close(descriptor);
}

void RawHttpConnection::send(const QByteArray& bytes)
{
    for (qint64 sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t count = ::send(descriptor, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += count;
    }
}

void RawHttpConnection::shutdownWrite()
{
    ::shutdown(descriptor, SHUT_WR);
}

QByteArray RawHttpConnection::receive(const QByteArray& text, int count)
{
    // Counts over everything received so far, so a text split across chunks still counts.
    return receiveUntil([&](const QByteArray& received) { return received.count(text) >= count; });
}

QByteArray RawHttpConnection::receiveUntilClosed()
{
    return receiveUntil([](const QByteArray&) { return false; });
}

QByteArray RawHttpConnection::receiveUntil(const std::function<bool(const QByteArray&)>& done)
{
    QByteArray received;
    char chunk[65536];
    // Checked before the first recv, so a count of 0 returns empty without reading.
    while (!done(received)) {
        const ssize_t size = ::recv(descriptor, chunk, sizeof chunk, 0);
        // Zero means the server closed; a negative result includes the time-out passing.
        if (size <= 0)
            break;
        received.append(chunk, static_cast<int>(size));
    }
    return received;
}

QByteArray post(const QByteArray& body, const QByteArray& method)
{
    return method + " / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray methodCall(const QByteArray& name, const QByteArray& params)
{
    return "<?xml version=\"1.0\"?><methodCall><methodName>" + name + "</methodName><params>" + params +
           "</params></methodCall>";
}

QByteArray param(const QByteArray& value)
{
    return "<param><value>" + value + "</value></param>";
}
