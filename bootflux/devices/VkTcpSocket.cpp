/*
 * Wraps an owned QTcpSocket: every call is forwarded to it, and its three signals are relayed as
 * this object's own. No method checks for a missing socket except the destructor.
 */
#include "VkTcpSocket.h"

VkTcpSocket::VkTcpSocket() = default;

VkTcpSocket::VkTcpSocket(std::unique_ptr<QTcpSocket>&& socket) : tcpSocket(std::move(socket))
{
    connect(tcpSocket.get(), &QTcpSocket::readyRead, this, &VkTcpSocket::readyRead);
    connect(tcpSocket.get(), &QTcpSocket::connected, this, &VkTcpSocket::connected);
    connect(tcpSocket.get(), &QTcpSocket::disconnected, this, &VkTcpSocket::disconnected);
}

VkTcpSocket::~VkTcpSocket()
{
    if (!tcpSocket)
        return;
    // All of the socket's connections are dropped first, so the disconnected signal raised by
    // disconnectFromHost never reaches an object that is being destroyed.
    tcpSocket->disconnect();
    tcpSocket->disconnectFromHost();
    // release() stops the unique_ptr from deleting the socket now; deleteLater hands the deletion
    // to the event loop.
    tcpSocket.release()->deleteLater();
}

QByteArray VkTcpSocket::readAll()
{
    return tcpSocket->readAll();
}

qint64 VkTcpSocket::write(const QByteArray& data)
{
    return tcpSocket->write(data);
}

qint64 VkTcpSocket::write(const char* data, long long length)
{
    return tcpSocket->write(data, length);
}

bool VkTcpSocket::flush() const
{
    return tcpSocket->flush();
}

qint64 VkTcpSocket::bytesAvailable() const
{
    return tcpSocket->bytesAvailable();
}

bool VkTcpSocket::waitForReadyRead(int ms) const
{
    return tcpSocket->waitForReadyRead(ms);
}

bool VkTcpSocket::waitForBytesWritten(int ms) const
{
    return tcpSocket->waitForBytesWritten(ms);
}

bool VkTcpSocket::waitForConnected(int ms)
{
    return tcpSocket->waitForConnected(ms);
}

void VkTcpSocket::close()
{
    tcpSocket->close();
}

bool VkTcpSocket::isConnected() const
{
    return tcpSocket->state() == QAbstractSocket::ConnectedState;
}

bool VkTcpSocket::isTryingToConnect() const
{
    const QAbstractSocket::SocketState state = tcpSocket->state();
    // Only host lookup and connecting count as trying; the bound, closing and unconnected states
    // do not.
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

void VkTcpSocket::connectToHost(const std::string& host, int port)
{
    // The port is narrowed to 16 bits, so 70000 would become 4464. Both IPv4 and IPv6 are
    // accepted.
    tcpSocket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port), QIODevice::ReadWrite,
                             QAbstractSocket::AnyIPProtocol);
}

bool VkTcpSocket::waitForAllBytesReceived(long long count, int tries, int ms)
{
    // Each try blocks for up to ms. With 3 tries of 100 ms the call waits at most about 300 ms,
    // and it stops early once count bytes are there.
    for (int attempt = 0; attempt < tries && bytesAvailable() < count; ++attempt)
        waitForReadyRead(ms);
    // Equality is required, so receiving more than count bytes also gives false.
    return bytesAvailable() == count;
}

std::string VkTcpSocket::errorString() const
{
    return tcpSocket->errorString().toStdString();
}
