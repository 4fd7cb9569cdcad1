#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "WaitingQueue.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <memory>

class QAbstractSocket;
class TcpListener;

namespace HttpCommunication {

class HttpBodyBudget;
class HttpConnection;

// Accepts TCP connections and reports every request on them, with the
// response through which it is to be answered.
//
// Memory stays bounded whatever clients send: at most __maxConnections are
// open at once, each holds a few buffers of 64 KiB at most besides its one
// request at a time, and the bodies that requests store take at most
// __maxStoredBodyBytes together; a request whose body does not fit waits, its
// client held back by TCP.
//
// At the bound, a new client takes the place of the connection that has
// waited longest for a request from its client (idle, trickling, or stuck
// after a malformed request): that one is closed. A connection with a request
// in hand, bytes of a request not yet parsed (here or still in the system) or
// an answer unsent is never closed for room; while every connection has one,
// new clients wait in the listen backlog. Making room costs the same however
// many connections are open: the connections that may be waiting are kept in
// the order they began waiting.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    // Connections waiting to be accepted; the system may allow fewer (net.core.somaxconn).
    static constexpr int __listenBacklog = 4096;
    static constexpr int __maxConnections = 2048;
    static constexpr qint64 __maxStoredBodyBytes = 64 * 1024 * 1024;
    // Connections accepted in one turn of the event loop, at most: a burst of
    // clients does not hold up those already served.
    static constexpr int __acceptsPerTurn = 64;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    // Stops accepting; connections already open keep working.
    void close();
    // The port listened on, 0 when not listening.
    quint16 serverPort() const;

signals:
    void log(QString str);
    // Emitted when the headers of a request are complete, before its body is parsed.
    void newRequest(HttpRequest* request, HttpResponse* response);

private slots:
    void newConnectionSlot();
    void resumeAccepting();

private:
    void addConnection(QAbstractSocket* socket);

    TcpListener* listener = nullptr;
    // Every connection until it is deleted, also those already closed.
    QSet<HttpConnection*> openConnections;
    // Closed to make room for a newcomer, not yet deleted: their room is taken.
    QSet<HttpConnection*> closedForRoom;
    WaitingQueue<HttpConnection> waitingConnections;
    std::shared_ptr<HttpBodyBudget> bodyBudget;
};

} // namespace HttpCommunication
