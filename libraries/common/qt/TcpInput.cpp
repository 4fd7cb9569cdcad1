#include "TcpInput.h"

#include <QAbstractSocket>
#include <cerrno>
#include <sys/socket.h>

namespace TcpInput {

State stateOf(const QAbstractSocket& socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (socket.bytesAvailable() > 0 || descriptor < 0)
        return State::Open;
    char byte = 0;
    const ssize_t peeked = recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0)
        return State::Open;
    if (peeked == 0)
        return State::Ended;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? State::Open : State::Reset;
}

bool hasInput(const QAbstractSocket& socket)
{
    return socket.bytesAvailable() > 0 || stateOf(socket) != State::Open;
}

Received read(QAbstractSocket& socket, qint64 limit)
{
    const qint64 available = socket.bytesAvailable();
    if (available > 0)
        return {socket.read(qMin(available, limit))};
    const State state = stateOf(socket);
    // Qt reports further bytes only once its user has read since the last
    // report; a read of nothing re-arms it without taking the end of the
    // input, which would be reported again at once.
    if (state == State::Open) {
        char none = 0;
        socket.read(&none, 0);
    }
    return {{}, state};
}

} // namespace TcpInput
