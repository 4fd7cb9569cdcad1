/*
 * Watches a listening descriptor and, on each activation, accepts until the queue is empty,
 * emitting each accepted descriptor. A hard failure disables the notifier and starts a single-shot
 * timer; its timeout enables the notifier again and accepts at once.
 */
#include "qt/VkTcpAcceptor.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

VkTcpAcceptor::VkTcpAcceptor(int listeningDescriptor, std::chrono::milliseconds retryPause)
    : descriptor(listeningDescriptor), notifier(listeningDescriptor, QSocketNotifier::Read)
{
    retry.setSingleShot(true);
    retry.setInterval(retryPause);
    connect(&notifier, &QSocketNotifier::activated, this, &VkTcpAcceptor::acceptPending);
    connect(&retry, &QTimer::timeout, this, [this] {
        notifier.setEnabled(true);
        acceptPending();
    });
}

VkTcpAcceptor::~VkTcpAcceptor()
{
    notifier.setEnabled(false);
    ::close(descriptor);
}

quint16 VkTcpAcceptor::port() const
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

void VkTcpAcceptor::acceptPending()
{
    while (true) {
        // Only close-on-exec is asked for, so accepted sockets are blocking; the listening socket
        // must be non-blocking, or this loop would block here instead of ending at EAGAIN.
        const int connection = ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            emit accepted(connection);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // The client left before it was accepted, or a signal came: the next one may be there.
        if (errno != ECONNABORTED && errno != EINTR) {
            pause();
            return;
        }
    }
}

void VkTcpAcceptor::pause()
{
    notifier.setEnabled(false);
    retry.start();
}
