#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>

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
//
// When accepting fails for another reason than a client that left (for want
// of file descriptors, most often), the listener stops watching for clients
// and tries again after __acceptRetryMs by itself: trying again at once would
// fail again, in a loop that holds a processor for as long as the shortage
// lasts (as QTcpServer does once it has accepted a connection).
class TcpListener : public QObject
{
    Q_OBJECT

public:
    static constexpr int __acceptRetryMs = 100;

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
    // The same as a connected descriptor, non-blocking and close-on-exec, for
    // a user that makes a socket of its own of it; -1 as above.
    int nextPendingDescriptor();
    // While paused, newConnection() is not emitted and the system queues new
    // clients, up to the backlog; a pause of the user's own is not ended by
    // the retry after a failure.
    void pauseAccepting();
    void resumeAccepting();
    // Pauses as after a failure: accepting resumes after __acceptRetryMs by itself.
    void pauseAcceptingAWhile();

signals:
    // Clients are queued: take them with nextPendingConnection(), or pause;
    // the signal comes again while any are left.
    void newConnection();
    // Accepting failed for want of resources, such as file descriptors;
    // accepting is paused until __acceptRetryMs have passed.
    void acceptError();

private:
    QAbstractSocket* socketFor(int connection);

    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer retry;
};
