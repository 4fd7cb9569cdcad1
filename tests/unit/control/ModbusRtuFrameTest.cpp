/*
 * Checks the Modbus RTU framing helpers. Built request frames are compared byte for byte with
 * independently framed ones, and the CRC is placed and verified. Reply heads are read for the
 * frame length they imply, for the head a request predicts, for exception flags and for register
 * values. The shared fixed frames come from ModbusTestFrames.
 */
#include "ModbusTestFrames.h"
#include "modbus/ModbusRtuFrame.h"

#include <gtest/gtest.h>

using namespace Gripper;
using ModbusTestFrames::hex;
using ModbusTestFrames::readReply;
using ModbusTestFrames::readRequest;
using ModbusTestFrames::writeReply;
using ModbusTestFrames::writeRequest;

namespace {

// Request frames as pymodbus's RTU framer builds them.
struct RequestRow
{
    const char* name;
    QByteArray frame;
    QByteArray expected;
};

class RequestFrameTest : public testing::TestWithParam<RequestRow>
{
};

TEST_P(RequestFrameTest, MatchesTheIndependentFraming)
{
    // Both sides are printed as spaced hexadecimal, so a mismatch shows the differing bytes. Each
    // built frame's CRC must also verify.
    EXPECT_EQ(GetParam().frame.toHex(' '), GetParam().expected.toHex(' '));
    EXPECT_TRUE(ModbusRtuFrame::verifyCRC(GetParam().frame));
}

INSTANTIATE_TEST_SUITE_P(
    Pymodbus, RequestFrameTest,
    testing::Values(
        RequestRow{"ReadThreeAt2000FromNine", ModbusRtuFrame::readRequest(9, 2000, 3), hex("090307d00003040e")},
        RequestRow{"ReadFirmwareFromTwo", ModbusRtuFrame::readRequest(2, 500, 3), hex("020301f4000345f6")},
        RequestRow{"ReadSlaveIdBlockFromThree", ModbusRtuFrame::readRequest(3, 430, 5), hex("030301ae0005e436")},
        RequestRow{"ReadCountZero", ModbusRtuFrame::readRequest(4, 0, 0), hex("040300000000459f")},
        RequestRow{"WriteThreeAt1000", ModbusRtuFrame::writeRequest(9, 1000, {0x0100, 0x1234, 0xABCD}),
                   hex("091003e800030601001234abcd88f2")},
        RequestRow{"WriteSlaveIdBlock",
                   ModbusRtuFrame::writeRequest(9, 430, {0x1234, 0, 0x55, 0x100, 0x0109, 0, 0x36}),
                   hex("091001ae00070e1234000000550100010900000036f32d")},
        RequestRow{"WriteRestartCommand", ModbusRtuFrame::writeRequest(9, 400, {0x5600}),
                   hex("091001900001025600f3a0")}),
    [](const testing::TestParamInfo<RequestRow>& info) { return std::string(info.param.name); });

TEST(ModbusRtuFrameTest, ByteCountOfAWriteWrapsPast127Values)
{
    // 130 registers take 260 data bytes, which overflow the one-byte count field and leave 260 &
    // 0xFF = 4 there. The frame still carries all of them: seven head bytes, 260 data bytes and
    // two CRC bytes.
    const QByteArray frame = ModbusRtuFrame::writeRequest(1, 0, QVector<quint16>(130, 0));
    EXPECT_EQ(static_cast<quint8>(frame.at(6)), (2 * 130) & 0xFF);
    EXPECT_EQ(frame.size(), 7 + 260 + 2);
}

TEST(ModbusRtuFrameTest, CrcIsAppendedLowByteFirst)
{
    QByteArray frame = hex("090307d00003");
    ModbusRtuFrame::addCRC(frame);
    // The CRC goes low byte first at the end of the frame. Changing its last byte must fail the
    // check.
    EXPECT_EQ(frame.right(2), hex("040e"));
    frame[7] = 0x0F;
    EXPECT_FALSE(ModbusRtuFrame::verifyCRC(frame));
}

// The length of a reply frame, told by as much of its head as has come.
struct LengthRow
{
    const char* name;
    QByteArray bytes;
    int expected;
};

class ReplyLengthTest : public testing::TestWithParam<LengthRow>
{
};

TEST_P(ReplyLengthTest, IsToldByTheHead)
{
    EXPECT_EQ(ModbusRtuFrame::replyFrameLength(GetParam().bytes), GetParam().expected);
}

// A read reply's length is three head bytes plus its byte count plus two CRC bytes, so a count of
// 4 gives 9 and a count of 0 gives 5. A write reply is 8 bytes and is known from two bytes.
// Exception replies to reads and writes are 5. −1 means too little has come to tell, and other
// functions give 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyLengthTest,
    testing::Values(LengthRow{"Read", readReply, 11}, LengthRow{"ReadHeadOnly", hex("090304"), 9},
                    LengthRow{"ReadOfCountZero", hex("090300"), 5}, LengthRow{"Write", writeReply, 8},
                    LengthRow{"WriteHeadOnly", hex("0910"), 8}, LengthRow{"SlaveIdOnly", hex("09"), -1},
                    LengthRow{"ReadWithoutByteCount", hex("0903"), -1}, LengthRow{"Empty", QByteArray(), -1},
                    LengthRow{"ExceptionToARead", hex("0983027131"), 5},
                    LengthRow{"ExceptionToAWrite", hex("0990"), 5},
                    LengthRow{"ExceptionToAnotherFunction", hex("0986"), 0}, LengthRow{"OtherFunction", hex("0906"), 0}),
    [](const testing::TestParamInfo<LengthRow>& info) { return std::string(info.param.name); });

TEST(ModbusRtuFrameTest, HeadOfAReplyIsTheHeadItsRequestGives)
{
    // The head taken from a received reply must equal the head computed from the request that
    // asked for it.
    EXPECT_EQ(ModbusRtuFrame::headOfReply(readReply), ModbusRtuFrame::replyHead(readRequest));
    EXPECT_EQ(ModbusRtuFrame::headOfReply(writeReply), ModbusRtuFrame::replyHead(writeRequest));
}

TEST(ModbusRtuFrameTest, AnExceptionReplyAnswersItsFunction)
{
    // An exception reply sets the high bit of the function code, and functionAnswered clears it to
    // give the function answered.
    EXPECT_TRUE(ModbusRtuFrame::isException(hex("0983")));
    EXPECT_EQ(ModbusRtuFrame::functionAnswered(hex("0983027131")), ModbusRtuFrame::readHoldingRegisters);
    EXPECT_FALSE(ModbusRtuFrame::isException(writeReply));
    EXPECT_EQ(ModbusRtuFrame::functionAnswered(writeReply), ModbusRtuFrame::writeMultipleRegisters);
}

TEST(ModbusRtuFrameTest, ReadReplyValuesAreHighByteFirst)
{
    // Each register is two bytes, high byte first.
    EXPECT_EQ(ModbusRtuFrame::readReplyValues(readReply, 3), (QVector<quint16>{0x3100, 0x00C8, 0x1E05}));
}

TEST(ModbusRtuFrameTest, ReadOfCountZeroExpectsFiveBytesAndGivesNoValues)
{
    // A read of zero registers still expects a five-byte reply, and that reply yields no values.
    EXPECT_EQ(ModbusRtuFrame::readReplyLength(0), 5);
    QByteArray reply = hex("090300");
    ModbusRtuFrame::addCRC(reply);
    EXPECT_EQ(ModbusRtuFrame::replyFrameLength(reply), 5);
    EXPECT_EQ(ModbusRtuFrame::headOfReply(reply), ModbusRtuFrame::replyHead(ModbusRtuFrame::readRequest(9, 2000, 0)));
    EXPECT_TRUE(ModbusRtuFrame::readReplyValues(reply, 0).isEmpty());
}

TEST(ModbusRtuFrameTest, RegistersOfAReadOrAWriteAreItsCount)
{
    EXPECT_EQ(ModbusRtuFrame::registersOf(readRequest), 3);
    EXPECT_EQ(ModbusRtuFrame::registersOf(ModbusRtuFrame::writeRequest(9, 430, QVector<quint16>(7, 0))), 7);
}

} // namespace
