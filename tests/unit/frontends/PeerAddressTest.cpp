/*
 * peerAddressText writes IPv4 in dotted form, IPv6 as eight four-digit lowercase groups with no
 * shortening, and a null address as an empty string.
 */
#include "PeerAddress.h"

#include <QHostAddress>
#include <gtest/gtest.h>

TEST(PeerAddressTest, WritesPeerAddressesInFull)
{
    EXPECT_EQ(peerAddressText(QHostAddress("127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(peerAddressText(QHostAddress("::1")), "0000:0000:0000:0000:0000:0000:0000:0001");
    EXPECT_EQ(peerAddressText(QHostAddress("fe80::AB:1")), "fe80:0000:0000:0000:0000:0000:00ab:0001");
    EXPECT_EQ(peerAddressText(QHostAddress()), "");
}
