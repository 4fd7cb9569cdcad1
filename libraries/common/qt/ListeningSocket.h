#pragma once

#include <QHostAddress>

// A non-blocking TCP socket listening on address and port with a backlog of
// its own (QTcpServer listens with a fixed one of 50, which makes a burst of
// clients wait for SYN retries). Any is both IPv6 and IPv4 where the system
// has IPv6, as with QTcpServer. Returns the descriptor, or -1 when the socket
// cannot listen there (the port in use, no permission).
int openListeningSocket(const QHostAddress& address, quint16 port, int backlog);
