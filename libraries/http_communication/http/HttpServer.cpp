#include "HttpServer.h"

#include "HttpBodyBudget.h"
#include "HttpConnection.h"
#include "ListeningSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <unistd.h>

namespace HttpCommunication {

HttpServer::HttpServer(QObject* parent)
    : QObject(parent), bodyBudget(std::make_shared<HttpBodyBudget>(__maxStoredBodyBytes))
{
}

HttpServer::~HttpServer()
{
    delete tcpServer;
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
    while (openConnections < __maxConnections && tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        // Its client left while it waited: it will not say so again.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        auto* connection = new HttpConnection(socket, this, bodyBudget);
        connect(connection, &HttpConnection::newRequest, this, &HttpServer::newRequest);
        ++openConnections;
        connect(connection, &QObject::destroyed, this, [this] {
            --openConnections;
            resumeAcceptingIfThereIsRoom();
        });
    }
    if (openConnections >= __maxConnections)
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
    if (openConnections < __maxConnections)
        tcpServer->resumeAccepting();
}

} // namespace HttpCommunication
