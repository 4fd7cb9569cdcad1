#pragma once

#include <QAbstractSocket>

// A TCP socket that reads from the network only when its user reads: a
// QAbstractSocket constructed as such, which TcpListener hands over.
//
// Such a socket writes to the system at once. When the peer has reset the
// connection, Qt's socket engine then closes itself and reports it only in
// the result of the write: the socket would stay connected for good, its user
// never hearing of it. This one then aborts, after the write, so that its
// user hears disconnected() as from any socket whose peer has gone.
class UnbufferedTcpSocket : public QAbstractSocket
{
    Q_OBJECT

public:
    explicit UnbufferedTcpSocket(QObject* parent = nullptr);

protected:
    qint64 writeData(const char* data, qint64 size) override;
};
