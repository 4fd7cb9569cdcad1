#include "HttpServer.h"

#include "HttpBodyBudget.h"
#include "HttpConnection.h"
#include "qt/TcpListener.h"

#include <QAbstractSocket>

namespace HttpCommunication {

HttpServer::HttpServer(QObject* parent)
    : QObject(parent), bodyBudget(std::make_shared<HttpBodyBudget>(__maxStoredBodyBytes))
{
}

// A connection belongs to its current response once it has one, and a
// response to nobody: the connections still open go with their responses.
HttpServer::~HttpServer()
{
    delete listener;
    listener = nullptr;
    const QSet<HttpConnection*> stillOpen = openConnections;
    for (HttpConnection* connection : stillOpen) {
        if (connection->parent() != this)
            delete connection->parent();
    }
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    delete listener;
    listener = new TcpListener(this);
    if (!listener->listen(address, port, __listenBacklog)) {
        delete listener;
        listener = nullptr;
        return false;
    }
    connect(listener, &TcpListener::newConnection, this, &HttpServer::newConnectionSlot);
    return true;
}

void HttpServer::close()
{
    if (listener)
        listener->close();
}

quint16 HttpServer::serverPort() const
{
    return listener ? listener->serverPort() : 0;
}

// At the bound, a client is accepted only when a connection makes room; the
// one that does is closed once the new one is there, so that none is closed
// for a client that left before it was accepted.
void HttpServer::newConnectionSlot()
{
    for (int accepted = 0; accepted < __acceptsPerTurn; ++accepted) {
        HttpConnection* makingRoom = nullptr;
        if (openConnections.size() - closedForRoom.size() >= __maxConnections) {
            makingRoom = waitingConnections.longestWaiting(
                [](HttpConnection* connection) { return connection->isWaitingForRequest(); });
            // None could make room: trying again at once would find none again, in a loop.
            if (!makingRoom) {
                listener->pauseAcceptingAWhile();
                return;
            }
        }
        QAbstractSocket* socket = listener->nextPendingConnection();
        if (!socket)
            return;
        if (makingRoom) {
            closedForRoom.insert(makingRoom);
            waitingConnections.remove(makingRoom);
            makingRoom->abort();
        }
        addConnection(socket);
    }
}

void HttpServer::addConnection(QAbstractSocket* socket)
{
    auto* connection = new HttpConnection(socket, this, bodyBudget);
    connect(connection, &HttpConnection::newRequest, this, &HttpServer::newRequest);
    openConnections.insert(connection);
    const auto mayWait = [this, connection] { waitingConnections.put(connection, connection->waitingSince()); };
    mayWait();
    connect(connection, &HttpConnection::mayWaitForRequest, this, mayWait);
    // The room of one closed for a newcomer is taken already.
    connect(connection, &QObject::destroyed, this, [this, connection] {
        openConnections.remove(connection);
        waitingConnections.remove(connection);
        if (!closedForRoom.remove(connection))
            resumeAccepting();
    });
}

void HttpServer::resumeAccepting()
{
    if (!listener || !listener->isListening())
        return;
    listener->resumeAccepting();
    newConnectionSlot();
}

} // namespace HttpCommunication
