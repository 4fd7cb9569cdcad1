#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <memory>
#include <string>

// A TCP socket behind a narrow interface, with its readyRead, connected and
// disconnected signals relayed. Built without a socket it has none, and only
// construction and destruction may be used.
class VkTcpSocket : public QObject
{
    Q_OBJECT

public:
    VkTcpSocket();
    explicit VkTcpSocket(std::unique_ptr<QTcpSocket>&& socket);
    // Disconnects from the host and leaves the socket's deletion to the event
    // loop, since this may run inside one of its own signals.
    ~VkTcpSocket() override;

    QByteArray readAll();
    qint64 write(const QByteArray& data);
    qint64 write(const char* data, long long length);
    bool flush() const;
    qint64 bytesAvailable() const;
    bool waitForReadyRead(int ms) const;
    bool waitForBytesWritten(int ms) const;
    bool waitForConnected(int ms);
    void close();

    bool isConnected() const;
    bool isTryingToConnect() const;
    void connectToHost(const std::string& host, int port);
    // Waits up to tries times ms until count bytes wait; true when exactly count do.
    bool waitForAllBytesReceived(long long count, int tries, int ms);
    std::string errorString() const;

signals:
    void readyRead();
    void connected();
    void disconnected();

private:
    std::unique_ptr<QTcpSocket> tcpSocket;
};
