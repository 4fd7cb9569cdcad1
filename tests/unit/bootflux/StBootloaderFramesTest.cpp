/*
 * Checks the frame builders and reply tests of StBootloaderFrames against fixed bytes. Most frames
 * end with a checksum that is the XOR of the bytes before it. Read counts are the exception: they
 * are the count minus one followed by its complement, so 5 gives 04 then fb. The reply tests are
 * run over all 256 byte values and against one recorded Get reply with single bytes changed.
 */
#include "bootloader/StBootloaderFrames.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace StBootloaderFrames;

namespace {

struct FrameCase
{
    const char* name;
    QByteArray frame;
    QByteArray expected;
};

// Returns count consecutive byte values starting at first; bytes(1, 5) gives 01 02 03 04 05.
QByteArray bytes(int first, int count)
{
    QByteArray result;
    for (int value = first; value < first + count; ++value)
        result.append(static_cast<char>(value));
    return result;
}

// A Get reply of bootloader 3.1 with Extended Erase, as the device sends it.
const QByteArray getReply = QByteArray::fromHex("790b31000102112131446373829279");

} // namespace

TEST(StBootloaderFramesTest, BuildsFramesWithTheirChecksums)
{
    // Worked checksum: 12 ^ 34 ^ 56 ^ 78 is 08. Extended erase writes the count minus one and each
    // sector as two bytes, high byte first. A write frame starts with its padded length minus one.
    // Three bytes a1 b2 c3 are padded with ff to four, giving 03, and 03 ^ a1 ^ b2 ^ c3 ^ ff is
    // 2c; d4 is left out because only the given count is used. Bytes 0 to 127 XOR to 0, so a full
    // block's checksum equals its leading 7f.
    const FrameCase cases[] = {
        {"address, most significant byte first", addressFrame(0x08080000), QByteArray::fromHex("0808000000")},
        {"address with all bytes set", addressFrame(0x12345678), QByteArray::fromHex("1234567808")},
        {"erase of sectors 8 and 9", eraseFrame(8, 2), QByteArray::fromHex("01080900")},
        {"extended erase of sectors 8 and 9", extendedEraseFrame(8, 2), QByteArray::fromHex("00010008000900")},
        {"extended erase of sector 12", extendedEraseFrame(12, 1), QByteArray::fromHex("0000000c0c")},
        // Write Memory carries whole words: a last block is padded as erased flash.
        {"a last write block of 3 bytes", writeDataFrame(QByteArray::fromHex("a1b2c3d4"), 3),
         QByteArray::fromHex("03a1b2c3ff2c")},
        {"a last write block of 5 bytes", writeDataFrame(bytes(1, 5), 5),
         QByteArray::fromHex("070102030405fffffff9")},
        {"a block of 4 bytes is not padded", writeDataFrame(bytes(1, 4), 4), QByteArray::fromHex("030102030407")},
        {"a full write block", writeDataFrame(bytes(0, 128), 128), QByteArray(1, 0x7f) + bytes(0, 128) + char(0x7f)},
        {"read count of 128", readCountFrame(128), QByteArray::fromHex("7f80")},
        {"read count of 5", readCountFrame(5), QByteArray::fromHex("04fb")},
        {"read count of 256", readCountFrame(256), QByteArray::fromHex("ff00")},
    };
    for (const FrameCase& c : cases)
        EXPECT_EQ(c.frame.toHex(), c.expected.toHex()) << c.name;
}

TEST(StBootloaderFramesTest, WriteMemoryAlsoTakesTheTwoAlteredAcknowledgements)
{
    for (int byte = 0; byte < 256; ++byte) {
        const char reply = static_cast<char>(byte);
        EXPECT_EQ(isAcknowledge(reply), byte == 0x79) << byte;
        EXPECT_EQ(isWriteAcknowledge(reply), byte == 0x79 || byte == 0xB9 || byte == 0xF9) << byte;
    }
}

TEST(StBootloaderFramesTest, GetReplyNeedsVersion31AndTheCommandsInTheirPlaces)
{
    EXPECT_TRUE(isExpectedGetReply(getReply));
    EXPECT_TRUE(offersExtendedErase(getReply));
    QByteArray erase = getReply;
    // Changing only position 9 keeps the reply acceptable but removes Extended Erase from it.
    erase[9] = 0x43;
    EXPECT_TRUE(isExpectedGetReply(erase));
    EXPECT_FALSE(offersExtendedErase(erase));
    // Positions 0, 1, 4 and 10 to 14 are not looked at.
    for (int position : {0, 1, 4, 10, 14}) {
        QByteArray reply = getReply;
        reply[position] = 0x55;
        EXPECT_TRUE(isExpectedGetReply(reply)) << position;
    }
    for (int position : {2, 3, 5, 6, 7, 8, 9}) {
        QByteArray reply = getReply;
        reply[position] = 0x55;
        EXPECT_FALSE(isExpectedGetReply(reply)) << position;
    }
    // The recorded reply is 15 bytes long; one byte fewer is refused.
    EXPECT_FALSE(isExpectedGetReply(getReply.left(14)));
}

TEST(StBootloaderFramesTest, ProductIdIsReadHighByteFirst)
{
    // Bytes 2 and 3 form the id, high byte first: 04 19 gives 0x419.
    EXPECT_EQ(productIdOf(QByteArray::fromHex("7901041979")), 0x419);
    EXPECT_EQ(productIdOf(QByteArray::fromHex("7901045079")), 0x450);
}
