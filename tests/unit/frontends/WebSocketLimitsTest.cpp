/*
 * Checks two helpers of the web-socket front end: checkUpgradeRequestHeader sorts the bytes
 * received so far into a complete head, an incomplete one or one too large for the limit, and
 * peerAddressText writes an address as text.
 */
#include "PeerAddress.h"
#include "UpgradeRequestLimit.h"

#include <QHostAddress>
#include <gtest/gtest.h>

TEST(WebSocketLimitsTest, MeasuresTheUpgradeRequestHeader)
{
    const QByteArray request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n"; // 27 bytes
    struct Case
    {
        QByteArray received;
        int limit;
        UpgradeRequestHeader expected;
    };
    // A head that fits the limit exactly is complete, and bytes after it do not count; 26 bytes
    // without the closing empty line are incomplete under 27 but too large under 26, so reaching
    // the limit with no end seen counts as too large.
    for (const Case& c : {Case{request, 27, UpgradeRequestHeader::Complete},
                          Case{request + "first frame", 27, UpgradeRequestHeader::Complete},
                          Case{request, 26, UpgradeRequestHeader::TooLarge},
                          Case{request.left(26), 27, UpgradeRequestHeader::Incomplete},
                          Case{request.left(26), 26, UpgradeRequestHeader::TooLarge},
                          Case{QByteArray(), 4096, UpgradeRequestHeader::Incomplete}}) {
        EXPECT_EQ(checkUpgradeRequestHeader(c.received, c.limit), c.expected)
            << c.received.toStdString() << " limit " << c.limit;
    }
}

TEST(WebSocketLimitsTest, WritesPeerAddressesInFull)
{
    EXPECT_EQ(peerAddressText(QHostAddress("127.0.0.1")), "127.0.0.1");
    // IPv6 is written in all eight groups of four lowercase hex digits, with no :: shortening.
    EXPECT_EQ(peerAddressText(QHostAddress("::1")), "0000:0000:0000:0000:0000:0000:0000:0001");
    EXPECT_EQ(peerAddressText(QHostAddress("fe80::AB:1")), "fe80:0000:0000:0000:0000:0000:00ab:0001");
    // A null address gives an empty string.
    EXPECT_EQ(peerAddressText(QHostAddress()), "");
}
