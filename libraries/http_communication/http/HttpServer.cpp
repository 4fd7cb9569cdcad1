#include "HttpServer.h"

#include "HttpConnection.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace HttpCommunication {

HttpServer::HttpServer(QObject* parent) : QObject(parent) {}

HttpServer::~HttpServer()
{
    delete tcpServer;
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    delete tcpServer;
    tcpServer = new QTcpServer(this);
    if (!tcpServer->listen(address, port)) {
        delete tcpServer;
        tcpServer = nullptr;
        return false;
    }
    connect(tcpServer, &QTcpServer::newConnection, this, &HttpServer::newConnectionSlot);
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

void HttpServer::newConnectionSlot()
{
    while (tcpServer->hasPendingConnections()) {
        auto* connection = new HttpConnection(tcpServer->nextPendingConnection(), this);
        connect(connection, &HttpConnection::newRequest, this, &HttpServer::newRequest);
    }
}

} // namespace HttpCommunication
