#pragma once

#include <QHostAddress>
#include <QObject>

class QAbstractSocket;
class QSocketNotifier;

// Listens for TCP connections and hands each one over as an unbuffered
// socket (UnbufferedTcpSocket, not a QTcpSocket), which reads from the
// network only when its user reads. Qt's buffered sockets read on their own,
// also the end of a client's input, and then close the connection with the
// answers still unsent: a client that shuts down its sending side after its
// last command (as nc -N does) would lose them. On these sockets the user
// reads only what has arrived (TcpInput), sees the end of the input and still
// answers.
class TcpListener : public QObject
{
    Q_OBJECT

public:
    explicit TcpListener(QObject* parent = nullptr);
    ~TcpListener() override;

    // backlog: connections the system queues before they are accepted.
    bool listen(const QHostAddress& address, quint16 port, int backlog);
    // Stops listening; the connections handed over stay open.
    void close();
    bool isListening() const;
    // The port listened on, 0 when not listening.
    quint16 serverPort() const;

    // The next connection the system has queued, connected, a Qt child of
    // this listener until its user gives it another parent; null when none
    // is queued, or when accepting failed (acceptError() then tells).
    QAbstractSocket* nextPendingConnection();
    // While paused, newConnection() is not emitted and the system queues new
    // clients, up to the backlog.
    void pauseAccepting();
    void resumeAccepting();

signals:
    // Clients are queued: take them with nextPendingConnection(), or pause;
    // the signal comes again while any are left.
    void newConnection();
    // Accepting failed for want of resources, such as file descriptors;
    // accepting is paused.
    void acceptError();

private:
    QAbstractSocket* socketFor(int connection);

    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
};
