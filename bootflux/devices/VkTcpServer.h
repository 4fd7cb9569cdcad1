#pragma once

#include <QObject>
#include <QTcpServer>
#include <memory>

// The shell of a server: it owns a listening server and relays its
// newConnection signal.
class VkTcpServer : public QObject
{
    Q_OBJECT

public:
    explicit VkTcpServer(std::unique_ptr<QTcpServer>&& server);

signals:
    void newConnection();

private:
    std::unique_ptr<QTcpServer> server;
};
