#pragma once

#include "ClientFrameCheck.h"

#include <QByteArray>
#include <QTcpSocket>

// A client's connection as QWebSocketServer and QWebSocket see it: its bytes
// pass only once ClientFrameCheck has seen them, so that a frame the check
// refuses never reaches QWebSocket; the connection is then closed here with
// the check's close frame. Writes go straight through to the connection.
// Closing is bounded: a client that does not take what is queued for it,
// its close frame last, is cut off after a while. Once the connection has
// ended, the socket deletes itself (QWebSocket lets go of a socket that is
// destroyed), since QWebSocket does not delete the socket it was given.
class CheckedClientSocket : public QTcpSocket
{
    Q_OBJECT

public:
    // Takes the connection, with its upgrade request buffered whole: the
    // first headerBytes bytes, which are dropped and read as head instead.
    // Frames pass once the server has answered the request (the first bytes
    // written here), so that whatever the check answers comes after that
    // answer.
    CheckedClientSocket(QTcpSocket* connection, int headerBytes, const QByteArray& head, QObject* parent);
    ~CheckedClientSocket() override;

    CheckedClientSocket(const CheckedClientSocket&) = delete;
    CheckedClientSocket& operator=(const CheckedClientSocket&) = delete;

    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    void close() override;
    void disconnectFromHost() override;
    // QWebSocket sets its options (no delay) on the socket it is given.
    void setSocketOption(QAbstractSocket::SocketOption option, const QVariant& value) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void takeFrames();
    void refuse();
    void onConnectionClosed();

    QTcpSocket* connection;
    ClientFrameCheck frameCheck;
    // Checked bytes that QWebSocket has not read yet.
    QByteArray checked;
    bool answered = false;
    bool refusing = false;
};
