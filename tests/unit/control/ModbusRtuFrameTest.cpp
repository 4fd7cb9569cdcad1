#include "modbus/ModbusRtuFrame.h"

#include <gtest/gtest.h>

using namespace Gripper;
using ModbusRtuFrame::ReplyCheck;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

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
    const QByteArray frame = ModbusRtuFrame::writeRequest(1, 0, QVector<quint16>(130, 0));
    EXPECT_EQ(static_cast<quint8>(frame.at(6)), (2 * 130) & 0xFF);
    EXPECT_EQ(frame.size(), 7 + 260 + 2);
}

TEST(ModbusRtuFrameTest, CrcIsAppendedLowByteFirst)
{
    QByteArray frame = hex("090307d00003");
    ModbusRtuFrame::addCRC(frame);
    EXPECT_EQ(frame.right(2), hex("040e"));
    frame[7] = 0x0F;
    EXPECT_FALSE(ModbusRtuFrame::verifyCRC(frame));
}

// Replies as pymodbus's RTU framer builds them, checked against a read of three
// registers at 2000 (expected 11 bytes) or a write of three at 1000 (expected
// 8 bytes) by slave 9.
const QByteArray readRequest = ModbusRtuFrame::readRequest(9, 2000, 3);
const QByteArray writeRequest = ModbusRtuFrame::writeRequest(9, 1000, {0, 0, 0});

struct ReplyRow
{
    const char* name;
    QByteArray reply;
    QByteArray request;
    ReplyCheck expected;
};

class ReplyCheckTest : public testing::TestWithParam<ReplyRow>
{
};

TEST_P(ReplyCheckTest, ClassifiesTheReply)
{
    const ReplyRow& row = GetParam();
    const int length = row.request == readRequest ? ModbusRtuFrame::readReplyLength(3) : ModbusRtuFrame::writeReplyLength;
    EXPECT_EQ(ModbusRtuFrame::checkReply(row.reply, ModbusRtuFrame::replyHead(row.request), length), row.expected);
}

const QByteArray readReply = hex("090306310000c81e050ac9");
const QByteArray writeReply = hex("091003e800030130");

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyCheckTest,
    testing::Values(
        ReplyRow{"Read", readReply, readRequest, ReplyCheck::Valid},
        ReplyRow{"Write", writeReply, writeRequest, ReplyCheck::Valid},
        ReplyRow{"LongerThanExpected", readReply + hex("0102"), readRequest, ReplyCheck::Valid},
        ReplyRow{"OneByteShort", readReply.left(10), readRequest, ReplyCheck::NotAReply},
        ReplyRow{"Empty", QByteArray(), readRequest, ReplyCheck::NotAReply},
        ReplyRow{"OtherSlave", hex("0a0306310000c81e05") + hex("0000"), readRequest, ReplyCheck::NotAReply},
        ReplyRow{"OtherFunction", writeReply + hex("000000"), readRequest, ReplyCheck::NotAReply},
        ReplyRow{"Exception", hex("0983027131") + hex("000000000000"), readRequest, ReplyCheck::NotAReply},
        // Replies to other requests of the same slave and function.
        ReplyRow{"ReadOfTwoRegisters", hex("0903040000c81ea43b") + hex("0000"), readRequest, ReplyCheck::NotAReply},
        ReplyRow{"EchoOfAWriteAtAnotherAddress", hex("091003f2000320f7"), writeRequest, ReplyCheck::NotAReply},
        ReplyRow{"EchoOfAWriteOfTwoRegisters", hex("091003e80002c0f0"), writeRequest, ReplyCheck::NotAReply},
        ReplyRow{"BadCrc", hex("090306310000c81e050ac8"), readRequest, ReplyCheck::BadCrc},
        ReplyRow{"BadCrcOfAWrite", hex("091003e800030131"), writeRequest, ReplyCheck::BadCrc}),
    [](const testing::TestParamInfo<ReplyRow>& info) { return std::string(info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyLengthTest,
    testing::Values(LengthRow{"Read", readReply, 11}, LengthRow{"ReadHeadOnly", hex("090304"), 9},
                    LengthRow{"ReadOfCountZero", hex("090300"), 5}, LengthRow{"Write", writeReply, 8},
                    LengthRow{"WriteHeadOnly", hex("0910"), 8}, LengthRow{"SlaveIdOnly", hex("09"), -1},
                    LengthRow{"ReadWithoutByteCount", hex("0903"), -1}, LengthRow{"Empty", QByteArray(), -1},
                    LengthRow{"Exception", hex("0983027131"), 0}, LengthRow{"OtherFunction", hex("0906"), 0}),
    [](const testing::TestParamInfo<LengthRow>& info) { return std::string(info.param.name); });

TEST(ModbusRtuFrameTest, HeadOfAReplyIsTheHeadItsRequestGives)
{
    EXPECT_EQ(ModbusRtuFrame::headOfReply(readReply), ModbusRtuFrame::replyHead(readRequest));
    EXPECT_EQ(ModbusRtuFrame::headOfReply(writeReply), ModbusRtuFrame::replyHead(writeRequest));
}

TEST(ModbusRtuFrameTest, ReadReplyValuesAreHighByteFirst)
{
    EXPECT_EQ(ModbusRtuFrame::readReplyValues(readReply, 3), (QVector<quint16>{0x3100, 0x00C8, 0x1E05}));
}

TEST(ModbusRtuFrameTest, ReadOfCountZeroExpectsFiveBytesAndGivesNoValues)
{
    EXPECT_EQ(ModbusRtuFrame::readReplyLength(0), 5);
    QByteArray reply = hex("090300");
    ModbusRtuFrame::addCRC(reply);
    EXPECT_EQ(ModbusRtuFrame::checkReply(reply, ModbusRtuFrame::replyHead(ModbusRtuFrame::readRequest(9, 2000, 0)), 5),
              ReplyCheck::Valid);
    EXPECT_TRUE(ModbusRtuFrame::readReplyValues(reply, 0).isEmpty());
}

} // namespace
