/*
 * Owns a VkTcpSocket and, when one is given, a reconnection timer. The timer's timeout goes to
 * onReconnect. The socket's connected and disconnected signals go to onConnected and
 * onDisconnected, which stop or restart the timer before they pass the event on. Each timer
 * operation is guarded by shouldRetryConnection or isReconnecting, so a client built without a
 * timer never touches one.
 */
#include "VkTcpSocketClient.h"

#include <QDebug>

VkTcpSocketClient::VkTcpSocketClient(std::unique_ptr<VkTcpSocket>&& socket, std::unique_ptr<VkTimer>&& timer,
                                     const std::chrono::milliseconds& interval, const std::string& host, int port)
    : socket(std::move(socket)), reconnectionTimer(std::move(timer)), host(host), port(port)
{
    qInfo() << "VkTcpSocketClient::VkTcpSocketClient(): Reconnecting client.";
    connectSocketSignals();
    // The timer is configured only when a retry would be needed right now, which means the socket
    // is not yet connected.
    setupReconnectionTimerIfNecessary(interval);
}

VkTcpSocketClient::VkTcpSocketClient(std::unique_ptr<VkTcpSocket>&& socket, const std::string& host, int port)
    : socket(std::move(socket)), host(host), port(port)
{
    qInfo() << "VkTcpSocketClient::VkTcpSocketClient():";
    connectSocketSignals();
}

void VkTcpSocketClient::connectSocketSignals()
{
    connect(socket.get(), &VkTcpSocket::readyRead, this, &VkTcpSocketClient::readyRead);
    connect(socket.get(), &VkTcpSocket::connected, this, &VkTcpSocketClient::onConnected);
    connect(socket.get(), &VkTcpSocket::disconnected, this, &VkTcpSocketClient::onDisconnected);
}

bool VkTcpSocketClient::isReconnecting() const
{
    // Having a timer is what makes this a reconnecting client.
    return reconnectionTimer != nullptr;
}

bool VkTcpSocketClient::shouldRetryConnection() const
{
    // A retry needs all three: a timer, no close() since the last connectToHost(), and a socket
    // that is not connected.
    return isReconnecting() && !closedByUser && !socket->isConnected();
}

void VkTcpSocketClient::setupReconnectionTimerIfNecessary(const std::chrono::milliseconds& interval)
{
    if (!shouldRetryConnection())
        return;
    reconnectionTimer->setInterval(interval);
    reconnectionTimer->setSingleShot(true);
    // UniqueConnection keeps a repeated setup from connecting onReconnect twice, which would give
    // two attempts per timeout.
    connect(reconnectionTimer.get(), &VkTimer::timeout, this, &VkTcpSocketClient::onReconnect, Qt::UniqueConnection);
}

void VkTcpSocketClient::startReconnectionTimerIfNecessary()
{
    if (shouldRetryConnection())
        reconnectionTimer->start();
}

void VkTcpSocketClient::stopReconenctionTimerIfNecessary()
{
    if (isReconnecting())
        reconnectionTimer->stop();
}

void VkTcpSocketClient::connectToHost()
{
    qInfo() << "VkTcpSocketClient::connectToHost() on " << host.c_str() << ":" << port;
    // This is cleared before connecting, so that a client closed earlier may retry again.
    closedByUser = false;
    socket->connectToHost(host, port);
    // The timer runs from the start of the attempt. If it fires while the socket is still trying,
    // onReconnect only starts it again.
    startReconnectionTimerIfNecessary();
}

void VkTcpSocketClient::onReconnect()
{
    // When the socket is connected, restarting does nothing because shouldRetryConnection is
    // false, and so the reconnection cycle ends.
    if (socket->isTryingToConnect() || socket->isConnected())
        startReconnectionTimerIfNecessary();
    else
        connectToHost();
}

void VkTcpSocketClient::onConnected()
{
    qInfo() << "VkTcpSocketClient::onConnected(): Connected on " << host.c_str() << "." << port << ".";
    // Stopping the timer keeps a pending timeout from starting a needless attempt.
    stopReconenctionTimerIfNecessary();
    emit connected();
}

void VkTcpSocketClient::onDisconnected()
{
    qInfo() << "VkTcpSocketClient::onDisconnected()";
    // The retry is scheduled before listeners hear of the loss. After close(), closedByUser keeps
    // it from starting.
    startReconnectionTimerIfNecessary();
    emit disconnected();
}

void VkTcpSocketClient::close()
{
    // This is set before the socket closes, so the disconnected signal that closing may raise
    // finds it already set.
    closedByUser = true;
    stopReconenctionTimerIfNecessary();
    socket->close();
}
