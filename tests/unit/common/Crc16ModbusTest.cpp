/*
 * Checks kbx::computeCrc16Modbus against fixed values, including the standard check value 0x4B37
 * for "123456789". An empty input returns the initial value 0xFFFF.
 */
#include "kbx/Crc16Modbus.h"

#include <QByteArray>
#include <gtest/gtest.h>

struct CrcCase
{
    QByteArray bytes;
    uint16_t crc;
};

class Crc16ModbusTest : public ::testing::TestWithParam<CrcCase>
{
};

TEST_P(Crc16ModbusTest, MatchesKnownValues)
{
    const CrcCase& c = GetParam();
    // QByteArray sizes are int, while the function takes an unsigned count.
    EXPECT_EQ(kbx::computeCrc16Modbus(c.bytes.constData(), static_cast<unsigned>(c.bytes.size())), c.crc);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Crc16ModbusTest,
    ::testing::Values(CrcCase{QByteArray("123456789"), 0x4B37},
                      CrcCase{QByteArray::fromHex("090307D00003"), 0x0E04},
                      CrcCase{QByteArray(), 0xFFFF},
                      // Bytes from 0x80 up must be taken as unsigned.
                      CrcCase{QByteArray::fromHex("FF80"), 0xE041}));
