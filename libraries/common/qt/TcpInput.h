#pragma once

#include <QByteArray>
#include <QtGlobal>

class QAbstractSocket;

// What a client sent on an unbuffered socket (TcpListener), read without
// reading past its end: a read never asks the system for more than has
// arrived, so that the end of the client's input is seen without being
// consumed, and the socket stays open for the answers after the client has
// shut down its sending side.
namespace TcpInput {

enum class State
{
    // Bytes wait to be read, or may still come.
    Open,
    // The client shut down its sending side, or closed, and every byte it sent has been read.
    Ended,
    // The connection was reset: nothing more comes, and nothing sent arrives.
    Reset,
};

struct Received
{
    QByteArray bytes;
    // How the input stands when no bytes were read.
    State state = State::Open;
};

// Looks without reading. The system reports a reset once: afterwards the
// input looks ended.
State stateOf(const QAbstractSocket& socket);
// Whether a read would take something now: bytes, or how the input ended.
bool hasInput(const QAbstractSocket& socket);
// Up to limit bytes of what has arrived, or, when none has, how the input stands.
Received read(QAbstractSocket& socket, qint64 limit);

} // namespace TcpInput
