#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>

// Accepts the connections that arrive on a listening socket and hands on
// their descriptors. When accepting fails for another reason than a client
// that left (for want of file descriptors, most often), it stops watching the
// socket and tries again after a pause. QTcpServer, once it has accepted a
// connection, takes such a failure for a passing one and tries again at
// once, in a loop that holds a processor for as long as the shortage lasts.
class VkTcpAcceptor : public QObject
{
    Q_OBJECT

public:
    // Takes the listening socket, which is non-blocking; closes it when destroyed.
    VkTcpAcceptor(int listeningDescriptor, std::chrono::milliseconds retryPause);
    ~VkTcpAcceptor() override;

    VkTcpAcceptor(const VkTcpAcceptor&) = delete;
    VkTcpAcceptor& operator=(const VkTcpAcceptor&) = delete;

    // The port the socket listens on.
    quint16 port() const;

signals:
    // A connected socket, close-on-exec; the receiver owns it.
    void accepted(int descriptor);

private:
    void acceptPending();
    void pause();

    int descriptor;
    QSocketNotifier notifier;
    QTimer retry;
};
