/*
 * Checks DeviceIdentity's conversions between device registers and text: the firmware version, the
 * serial number read back, the registers written for a serial number and its written prefix. It
 * also checks the tests for a bootloader's one-byte answer.
 */
#include "devicebase/DeviceIdentity.h"

#include <gtest/gtest.h>

using namespace Gripper;

namespace {

TEST(DeviceIdentityTest, FirmwareVersionText)
{
    // Each register gives two bytes, high byte first. The first register and the high byte of the
    // second become characters, and the low byte of the second and both bytes of the third become
    // the numbers 1, 6 and 15.
    EXPECT_EQ(DeviceIdentity::firmwareVersionText({0x4B41, 0x3701, 0x060F}), QStringLiteral("KA7-1.6.15"));
}

TEST(DeviceIdentityTest, FirmwareVersionKeepsAZeroByteAsNul)
{
    // A zero byte still becomes a character, so the text keeps an embedded NUL and is nine
    // characters long.
    EXPECT_EQ(DeviceIdentity::firmwareVersionText({0x4B00, 0x4202, 0x0000}), QString::fromLatin1("K\0B-2.0.0", 9));
}

struct SerialRow
{
    QVector<quint16> registers;
    const char* expected;
};

class SerialNumberTextTest : public testing::TestWithParam<SerialRow>
{
};

TEST_P(SerialNumberTextTest, PadsTheNumber)
{
    EXPECT_EQ(DeviceIdentity::serialNumberText(GetParam().registers), QString::fromLatin1(GetParam().expected));
}

// The first two registers give the prefix, then a dash, then the number from the last two
// registers, low word first. So {0x0002, 0x0001} is 0x00010002, which is 65538, and {0xFFFF,
// 0xFFFF} reads as -1, padded on the left to 00-1.
INSTANTIATE_TEST_SUITE_P(Numbers, SerialNumberTextTest,
                         testing::Values(SerialRow{{0x4752, 0x5000, 42, 0}, "GRP-0042"},
                                         SerialRow{{0x4752, 0x5000, 7, 0}, "GRP-007"},
                                         SerialRow{{0x4752, 0x5000, 99, 0}, "GRP-0099"},
                                         SerialRow{{0x4752, 0x5000, 100, 0}, "GRP-0100"},
                                         SerialRow{{0x4752, 0x5000, 999, 0}, "GRP-0999"},
                                         SerialRow{{0x4752, 0x5000, 12345, 0}, "GRP-12345"},
                                         SerialRow{{0x4752, 0x5000, 0x0002, 0x0001}, "GRP-65538"},
                                         // NULs are removed and blanks trimmed; the fourth byte is unused.
                                         SerialRow{{0x2041, 0x0058, 42, 0}, "A-0042"},
                                         SerialRow{{0x0000, 0x0000, 5, 0}, "-005"},
                                         // The number is a signed 32-bit value.
                                         SerialRow{{0x4752, 0x5000, 0xFFFF, 0xFFFF}, "GRP-00-1"}));

TEST(DeviceIdentityTest, ProductionRegistersPadThePrefix)
{
    // The prefix is packed two characters per register, high byte first, and zero-filled to two
    // registers. The number follows low word first, so 0x00012345 gives 0x2345 and then 0x0001.
    EXPECT_EQ(DeviceIdentity::serialNumberRegisters(QStringLiteral("AB"), 0x00012345u),
              (QVector<quint16>{0x4142, 0x0000, 0x2345, 0x0001}));
    // Only four prefix characters fit, so the fifth is dropped.
    EXPECT_EQ(DeviceIdentity::serialNumberRegisters(QStringLiteral("ABCDE"), 1),
              (QVector<quint16>{0x4142, 0x4344, 1, 0}));
    // A character that does not fit in one byte is written as a zero byte.
    EXPECT_EQ(DeviceIdentity::serialNumberRegisters(QStringLiteral("A\u0100C"), 1),
              (QVector<quint16>{0x4100, 0x4300, 1, 0}));
}

struct AnswerRow
{
    QByteArray answer;
    bool detected;
    // By the firmware tool's rule, where the first byte decides.
    bool detectedByTheTool;
};

class BootloaderAnswerTest : public testing::TestWithParam<AnswerRow>
{
};

TEST_P(BootloaderAnswerTest, OnlyASingleAckOrNackCounts)
{
    // isBootloaderAnswer requires exactly one byte of the two accepted values, so any second byte
    // rejects the answer. beginsWithBootloaderAnswer looks only at the first byte.
    EXPECT_EQ(DeviceIdentity::isBootloaderAnswer(GetParam().answer), GetParam().detected);
    EXPECT_EQ(DeviceIdentity::beginsWithBootloaderAnswer(GetParam().answer), GetParam().detectedByTheTool);
}

INSTANTIATE_TEST_SUITE_P(Answers, BootloaderAnswerTest,
                         testing::Values(AnswerRow{QByteArray("\x79", 1), true, true},
                                         AnswerRow{QByteArray("\x1F", 1), true, true},
                                         AnswerRow{QByteArray("\x79\x79", 2), false, true},
                                         AnswerRow{QByteArray("\x79\x00", 2), false, true},
                                         AnswerRow{QByteArray("\x00\x79", 2), false, false},
                                         AnswerRow{QByteArray("\x7F", 1), false, false},
                                         AnswerRow{QByteArray(), false, false}));

TEST(DeviceIdentityTest, WrittenPrefixIsCutToFourCharactersWithoutNuls)
{
    EXPECT_EQ(DeviceIdentity::writtenPrefix(QStringLiteral("ABCDE")), QStringLiteral("ABCD"));
    // The embedded NUL is removed, and the prefix does not end there.
    EXPECT_EQ(DeviceIdentity::writtenPrefix(QString::fromLatin1("A\0B", 3)), QStringLiteral("AB"));
}

} // namespace
