/*
 * Takes ownership of the server and forwards its newConnection to this object's signal.
 */
#include "VkTcpServer.h"

VkTcpServer::VkTcpServer(std::unique_ptr<QTcpServer>&& server) : server(std::move(server))
{
    connect(this->server.get(), &QTcpServer::newConnection, this, &VkTcpServer::newConnection);
}
