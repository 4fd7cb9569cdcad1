/*
 * Runs a non-blocking listening descriptor watched by a QSocketNotifier, whose activations become
 * newConnection; each accept yields a non-blocking, close-on-exec descriptor, which can be wrapped
 * in an unbuffered socket. A hard accept failure disables the notifier and starts the single-shot
 * retry timer, whose timeout enables it again. Both close and listen reset the descriptor, the
 * notifier and the timer, so listen may be called again to rebind.
 */
#include "TcpListener.h"

#include "ListeningSocket.h"
#include "UnbufferedTcpSocket.h"

#include <QAbstractSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TcpListener::TcpListener(QObject* parent) : QObject(parent)
{
    retry.setSingleShot(true);
    retry.setInterval(__acceptRetryMs);
    connect(&retry, &QTimer::timeout, this, &TcpListener::resumeAccepting);
}

TcpListener::~TcpListener()
{
    close();
}

bool TcpListener::listen(const QHostAddress& address, quint16 port, int backlog)
{
    close();
    descriptor = openListeningSocket(address, port, backlog);
    if (descriptor < 0)
        return false;
    notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    // The notifier keeps firing while clients stay queued, which is why newConnection repeats
    // until they are taken or accepting is paused.
    connect(notifier, &QSocketNotifier::activated, this, &TcpListener::newConnection);
    return true;
}

void TcpListener::close()
{
    // Stopping the retry first keeps a pending timeout from acting after the notifier is gone.
    retry.stop();
    delete notifier;
    notifier = nullptr;
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

bool TcpListener::isListening() const
{
    return descriptor >= 0;
}

quint16 TcpListener::serverPort() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (descriptor < 0 || getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    // An IPv6 socket keeps its port in a different structure than an IPv4 one, so the family
    // decides which one is read.
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

QAbstractSocket* TcpListener::nextPendingConnection()
{
    // A descriptor that cannot be wrapped is closed inside socketFor and the next queued one is
    // tried, so null means the queue is empty or accepting failed.
    for (int connection = nextPendingDescriptor(); connection >= 0; connection = nextPendingDescriptor()) {
        if (QAbstractSocket* socket = socketFor(connection))
            return socket;
    }
    return nullptr;
}

int TcpListener::nextPendingDescriptor()
{
    while (descriptor >= 0) {
        const int connection = accept4(descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0)
            return connection;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -1;
        // That client left before it was accepted; the next one may be waiting.
        if (errno == ECONNABORTED || errno == EINTR)
            continue;
        // Pausing before the signal lets a receiver of acceptError already find accepting paused.
        pauseAcceptingAWhile();
        emit acceptError();
        return -1;
    }
    return -1;
}

// Opened without the device's read buffer as well, so that each read asks
// the system for exactly what its caller asks for.
QAbstractSocket* TcpListener::socketFor(int connection)
{
    auto* socket = new UnbufferedTcpSocket(this);
    if (socket->setSocketDescriptor(connection, QAbstractSocket::ConnectedState,
                                    QIODevice::ReadWrite | QIODevice::Unbuffered))
        return socket;
    ::close(connection);
    delete socket;
    return nullptr;
}

void TcpListener::pauseAccepting()
{
    retry.stop();
    if (notifier)
        notifier->setEnabled(false);
}

void TcpListener::resumeAccepting()
{
    if (notifier)
        notifier->setEnabled(true);
}

void TcpListener::pauseAcceptingAWhile()
{
    pauseAccepting();
    retry.start();
}
