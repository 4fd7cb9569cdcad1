/*
 * Checks the VKutils conversions between floats or 32-bit integers and pairs of 16-bit registers,
 * with the high word first.
 */
#include "devices/VKutils.h"

#include <gtest/gtest.h>

namespace {

TEST(VKutilsTest, FloatsTravelHighWordFirst)
{
    // 1.0F has the bit pattern 0x3F800000, so it becomes 0x3F80 followed by 0x0000.
    EXPECT_EQ(VKutils::convertFloatToQuint16({1.0F, -2.5F}), (QVector<quint16>{0x3F80, 0x0000, 0xC020, 0x0000}));
    EXPECT_EQ(VKutils::convertQuint16ToFloat({0x3F80, 0x0000}), QVector<float>{1.0F});
    EXPECT_EQ(VKutils::convertQuint16ToQuint32({0x1234, 0x5678, 0x0000, 0x0001}),
              (QVector<quint32>{0x12345678, 0x00000001}));
}

TEST(VKutilsTest, AnOddLastRegisterIsIgnored)
{
    // A register left without a partner is dropped, so a single register yields an empty vector.
    EXPECT_EQ(VKutils::convertQuint16ToFloat({0x3F80, 0x0000, 0x4000}), QVector<float>{1.0F});
    EXPECT_EQ(VKutils::convertQuint16ToQuint32({0x0001}), QVector<quint32>{});
}

TEST(VKutilsTest, EveryBitPatternRoundTrips)
{
    // The pairs are +infinity, the smallest denormal, negative zero and an ordinary value, so
    // every bit must survive the float round trip.
    const QVector<quint16> registers = {0x7F80, 0x0000, 0x0000, 0x0001, 0x8000, 0x0000, 0xC2F6, 0xE979};
    EXPECT_EQ(VKutils::convertFloatToQuint16(VKutils::convertQuint16ToFloat(registers)), registers);
}

} // namespace
