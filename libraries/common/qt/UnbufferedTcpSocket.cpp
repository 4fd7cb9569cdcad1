/*
 * Passes writes through to QAbstractSocket; a failed write on a connected socket queues an abort,
 * which runs after the write returns.
 */
#include "UnbufferedTcpSocket.h"

UnbufferedTcpSocket::UnbufferedTcpSocket(QObject* parent) : QAbstractSocket(QAbstractSocket::TcpSocket, parent) {}

qint64 UnbufferedTcpSocket::writeData(const char* data, qint64 size)
{
    const qint64 written = QAbstractSocket::writeData(data, size);
    if (written < 0 && state() == QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &QAbstractSocket::abort, Qt::QueuedConnection);
    return written;
}
