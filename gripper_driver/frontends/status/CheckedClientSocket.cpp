/*
 * Wraps an accepted TCP connection so that QWebSocket reads only bytes ClientFrameCheck has let
 * through. The constructor adopts the connection, mirrors its addresses and state, and serves the
 * already-read upgrade request from checked. Incoming frames are held until the first write, which
 * is the server's answer, and are then filtered into checked with readyRead. A refusal writes the
 * check's close frame and closes. When the connection ends, the wrapper signals disconnected and
 * deletes itself.
 */
#include "CheckedClientSocket.h"

#include <QHostAddress>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cstring>

namespace {

// How long a closing connection may take to hand its client what is queued for it.
constexpr int closeTimeoutMs = 500;

} // namespace

CheckedClientSocket::CheckedClientSocket(QTcpSocket* connection, int headerBytes, const QByteArray& head,
                                         QObject* parent)
    : QTcpSocket(parent), connection(connection), checked(head)
{
    // Reparented so the connection is destroyed together with this wrapper.
    connection->setParent(this);
    setPeerAddress(connection->peerAddress());
    setPeerPort(connection->peerPort());
    setLocalAddress(connection->localAddress());
    setLocalPort(connection->localPort());
    // Presented as connected and open so that QWebSocket treats the wrapper as a live socket.
    setSocketState(QAbstractSocket::ConnectedState);
    QIODevice::open(QIODevice::ReadWrite);
    // The request bytes are dropped from the connection because head already holds them in
    // checked.
    connection->skip(headerBytes);
    connect(connection, &QTcpSocket::readyRead, this, &CheckedClientSocket::takeFrames);
    connect(connection, &QTcpSocket::disconnected, this, &CheckedClientSocket::onConnectionClosed);
}

// QAbstractSocket's destructor would close a socket it finds connected, and signal it.
CheckedClientSocket::~CheckedClientSocket()
{
    setSocketState(QAbstractSocket::UnconnectedState);
}

qint64 CheckedClientSocket::bytesAvailable() const
{
    // Adds the bytes in checked, which readData serves, to any bytes buffered in the base class.
    return QTcpSocket::bytesAvailable() + checked.size();
}

qint64 CheckedClientSocket::bytesToWrite() const
{
    return connection->bytesToWrite();
}

void CheckedClientSocket::close()
{
    QIODevice::close();
    checked.clear();
    // Checked bytes are dropped, so nothing more is read after close.
    disconnectFromHost();
}

void CheckedClientSocket::disconnectFromHost()
{
    if (connection->state() == QAbstractSocket::UnconnectedState)
        return;
    connection->disconnectFromHost();
    // If the connection has not finished closing, it is aborted after 500 ms so a client that does
    // not read cannot hold it open.
    if (connection->state() != QAbstractSocket::UnconnectedState)
        QTimer::singleShot(closeTimeoutMs, connection, &QAbstractSocket::abort);
}

void CheckedClientSocket::setSocketOption(QAbstractSocket::SocketOption option, const QVariant& value)
{
    connection->setSocketOption(option, value);
}

qint64 CheckedClientSocket::readData(char* data, qint64 maxSize)
{
    // Reads come only from checked and never straight from the connection.
    const int size = static_cast<int>(std::min<qint64>(maxSize, checked.size()));
    std::memcpy(data, checked.constData(), static_cast<size_t>(size));
    checked.remove(0, size);
    return size;
}

qint64 CheckedClientSocket::writeData(const char* data, qint64 size)
{
    // The first write is the handshake answer. takeFrames is queued so that frames the client sent
    // early pass only after that answer has been written.
    if (!answered) {
        answered = true;
        QMetaObject::invokeMethod(this, &CheckedClientSocket::takeFrames, Qt::QueuedConnection);
    }
    return connection->write(data, size);
}

void CheckedClientSocket::takeFrames()
{
    // Frames keep waiting in the connection's buffer until the answer has gone out.
    if (!answered)
        return;
    const QByteArray passed = frameCheck.pass(connection->readAll());
    if (!passed.isEmpty()) {
        checked += passed;
        emit readyRead();
    }
    // After QWebSocket has read the frames that came before the refused one.
    if (frameCheck.refused() && !refusing) {
        refusing = true;
        // Queued so that QWebSocket first handles the readyRead above; refusing makes sure it is
        // queued only once.
        QMetaObject::invokeMethod(this, &CheckedClientSocket::refuse, Qt::QueuedConnection);
    }
}

void CheckedClientSocket::refuse()
{
    // Nothing is done if the wrapper was already closed before the queued call ran.
    if (!isOpen())
        return;
    // The close frame is written before close, so disconnectFromHost flushes it within the
    // time-out.
    connection->write(frameCheck.closeFrame());
    close();
}

void CheckedClientSocket::onConnectionClosed()
{
    setSocketState(QAbstractSocket::UnconnectedState);
    emit stateChanged(QAbstractSocket::UnconnectedState);
    emit disconnected();
    // Deleted later, because the handlers of these signals may still use the socket.
    deleteLater();
}
