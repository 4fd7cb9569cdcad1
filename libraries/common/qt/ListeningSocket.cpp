/*
 * Opens TCP listening sockets directly through the socket API. Each address is built in a
 * sockaddr_storage together with its length and family, and listenOn creates, configures, binds
 * and listens on it. Any tries a dual-stack IPv6 socket first and falls back to IPv4 only where
 * the system lacks IPv6.
 */
#include "ListeningSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct SocketAddress
{
    // sockaddr_storage holds either address family, and length tells bind which one is filled in.
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

SocketAddress ipv4Address(quint32 address, quint16 port)
{
    SocketAddress result;
    auto* in = reinterpret_cast<sockaddr_in*>(&result.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(address);
    result.length = sizeof(sockaddr_in);
    result.family = AF_INET;
    return result;
}

quint32 scopeIdOf(const QHostAddress& address)
{
    bool numeric = false;
    const quint32 id = address.scopeId().toUInt(&numeric);
    // A scope id may be given as a number or as an interface name; an unknown name gives 0.
    return numeric ? id : if_nametoindex(address.scopeId().toLatin1().constData());
}

SocketAddress ipv6Address(const QHostAddress& address, quint16 port)
{
    SocketAddress result;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
    in6->sin6_scope_id = scopeIdOf(address);
    result.length = sizeof(sockaddr_in6);
    result.family = AF_INET6;
    return result;
}

int listenOn(const SocketAddress& address, bool ipv6Only, int backlog)
{
    // CLOEXEC keeps child processes from inheriting the listening descriptor.
    const int fd = socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // As QTcpServer does: a restarted server may listen again at once.
    const int on = 1;
    const int v6only = ipv6Only ? 1 : 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (address.family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0 ||
        listen(fd, backlog) != 0) {
        // The descriptor is closed so that a failed bind or listen leaks nothing.
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int openListeningSocket(const QHostAddress& address, quint16 port, int backlog)
{
    if (address == QHostAddress(QHostAddress::Any)) {
        const int fd = listenOn(ipv6Address(QHostAddress(QHostAddress::AnyIPv6), port), false, backlog);
        // Only a missing IPv6 family falls back to IPv4; other failures, such as a port in use,
        // return -1 at once.
        return fd >= 0 || errno != EAFNOSUPPORT ? fd : listenOn(ipv4Address(INADDR_ANY, port), false, backlog);
    }
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return listenOn(ipv4Address(address.toIPv4Address(), port), false, backlog);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return listenOn(ipv6Address(address, port), true, backlog);
    // Addresses of other protocols, such as a null address, give -1.
    return -1;
}
