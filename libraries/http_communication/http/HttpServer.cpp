#include "HttpServer.h"

#include "HttpBodyBudget.h"
#include "HttpConnection.h"
#include "qt/ListeningSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <unistd.h>

namespace HttpCommunication {

HttpServer::HttpServer(QObject* parent)
    : QObject(parent), bodyBudget(std::make_shared<HttpBodyBudget>(__maxStoredBodyBytes))
{
}

// A connection belongs to its current response once it has one, and a
// response to nobody: the connections still open go with their responses.
HttpServer::~HttpServer()
{
    delete tcpServer;
    tcpServer = nullptr;
    const QSet<QObject*> stillOpen = openConnections;
    for (QObject* connection : stillOpen) {
        if (connection->parent() != this)
            delete connection->parent();
    }
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    delete tcpServer;
    tcpServer = nullptr;
    const int descriptor = openListeningSocket(address, port, __listenBacklog);
    if (descriptor < 0)
        return false;
    tcpServer = new QTcpServer(this);
    if (!tcpServer->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete tcpServer;
        tcpServer = nullptr;
        return false;
    }
    connect(tcpServer, &QTcpServer::newConnection, this, &HttpServer::newConnectionSlot);
    connect(tcpServer, &QTcpServer::acceptError, this, &HttpServer::onAcceptError);
    return true;
}

void HttpServer::close()
{
    if (tcpServer)
        tcpServer->close();
}

quint16 HttpServer::serverPort() const
{
    return tcpServer && tcpServer->isListening() ? tcpServer->serverPort() : 0;
}

// At the bound, the connections Qt has accepted meanwhile wait in its
// pending list, and further clients in the listen backlog.
void HttpServer::newConnectionSlot()
{
    while (openConnections.size() < __maxConnections && tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        // Its client left while it waited: it will not say so again.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        auto* connection = new HttpConnection(socket, this, bodyBudget);
        connect(connection, &HttpConnection::newRequest, this, &HttpServer::newRequest);
        openConnections.insert(connection);
        connect(connection, &QObject::destroyed, this, [this](QObject* closed) {
            openConnections.remove(closed);
            resumeAcceptingIfThereIsRoom();
        });
    }
    if (openConnections.size() >= __maxConnections)
        tcpServer->pauseAccepting();
}

// Qt stops accepting after a failed accept; trying again at once would fail
// again in a loop while descriptors are short.
void HttpServer::onAcceptError()
{
    QTimer::singleShot(__acceptRetryMs, this, &HttpServer::resumeAcceptingIfThereIsRoom);
}

void HttpServer::resumeAcceptingIfThereIsRoom()
{
    if (!tcpServer || !tcpServer->isListening())
        return;
    newConnectionSlot();
    if (openConnections.size() < __maxConnections)
        tcpServer->resumeAccepting();
}

} // namespace HttpCommunication
