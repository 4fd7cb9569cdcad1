#pragma once

#include "VkTcpSocket.h"
#include "qt/VkTimer.h"

#include <chrono>
#include <memory>
#include <string>

// A client of one host and port. Given a timer it reconnects: each connection
// attempt, and each loss of the connection, starts the single-shot timer, and
// when it runs out with the socket neither connected nor still trying, the
// client connects again. Without a timer it connects once. After close() it
// stays closed until the next connectToHost().
class VkTcpSocketClient : public QObject
{
    Q_OBJECT

public:
    VkTcpSocketClient(std::unique_ptr<VkTcpSocket>&& socket, std::unique_ptr<VkTimer>&& timer,
                      const std::chrono::milliseconds& interval, const std::string& host, int port);
    VkTcpSocketClient(std::unique_ptr<VkTcpSocket>&& socket, const std::string& host, int port);

    void connectToHost();
    void close();
    bool isReconnecting() const;
    bool shouldRetryConnection() const;
    void setupReconnectionTimerIfNecessary(const std::chrono::milliseconds& interval);
    void startReconnectionTimerIfNecessary();
    void stopReconenctionTimerIfNecessary();

signals:
    void readyRead();
    void connected();
    void disconnected();

public slots:
    void onConnected();
    void onReconnect();
    void onDisconnected();

private:
    void connectSocketSignals();

    std::unique_ptr<VkTcpSocket> socket;
    std::unique_ptr<VkTimer> reconnectionTimer;
    std::string host;
    int port;
    // Set by close(): a disconnection that comes after it, once the socket has
    // sent what it still held, starts no reconnection.
    bool closedByUser = false;
};
