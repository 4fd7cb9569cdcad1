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
            makingRoom = longestWaitingConnection();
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
    // The room of one closed for a newcomer is taken already.
    connect(connection, &QObject::destroyed, this, [this, connection] {
        openConnections.remove(connection);
        if (!closedForRoom.remove(connection))
            resumeAccepting();
    });
}

// Whether a connection waits is asked only of one that has waited longer
// than the longest found so far: the question may take a call to the system.
HttpConnection* HttpServer::longestWaitingConnection() const
{
    HttpConnection* longest = nullptr;
    for (HttpConnection* connection : openConnections) {
        if ((!longest || connection->waitingSince() < longest->waitingSince()) && connection->isWaitingForRequest())
            longest = connection;
    }
    return longest;
}

void HttpServer::resumeAccepting()
{
    if (!listener || !listener->isListening())
        return;
    listener->resumeAccepting();
    newConnectionSlot();
}

} // namespace HttpCommunication
