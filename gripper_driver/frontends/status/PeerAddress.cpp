/*
 * Formats a peer address for log lines, writing IPv6 in full rather than in Qt's shortened form.
 */
#include "PeerAddress.h"

#include <QHostAddress>
#include <QStringList>

QString peerAddressText(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return QString();
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    QStringList groups;
    // Each pair of bytes is one 16-bit group padded to four hex digits: bytes 0x0a and 0x01 give
    // "0a01".
    for (int i = 0; i < 16; i += 2)
        groups.append(QStringLiteral("%1").arg(bytes[i] << 8 | bytes[i + 1], 4, 16, QLatin1Char('0')));
    return groups.join(QLatin1Char(':'));
}
