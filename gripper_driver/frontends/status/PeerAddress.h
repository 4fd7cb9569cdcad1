#pragma once

#include <QString>

class QHostAddress;

// A client's address as the connection log lines give it: "%u.%u.%u.%u" for
// IPv4, eight groups of four lower-case hex digits joined by ":" for IPv6
// (never shortened), and an empty text when there is no address.
QString peerAddressText(const QHostAddress& address);
