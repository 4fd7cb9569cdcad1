/*
 * Drives an OwedReplies book with the shared frames: sent records a request, came settles what a
 * reply answers, ended closes a transaction, and mustSettle, settleRequest and mayBegin are asked
 * about what is still owed. The expectations pin the order rule: a reply settles the earliest owed
 * request of its head and every earlier request of its slave, while later ones stay owed.
 */
#include "ModbusTestFrames.h"
#include "modbus/ModbusRtuFrame.h"
#include "modbus/OwedReplies.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <string>

using Gripper::OwedReplies;
namespace Frame = Gripper::ModbusRtuFrame;
using namespace ModbusTestFrames;

namespace {

// An exception reply by slave 9 to function 03; it has no byte count, so it matches by function
// alone.
const QByteArray readException = withCrc("098302");

// The two-register reply matches readAt510's head, so the write sent before it is settled too,
// readAt514 sent after stays owed, and slave 2's untouched read still holds up any request to
// slave 2.
TEST(OwedRepliesTest, AReplySettlesTheEarliestRequestOfItsHeadAndEveryEarlierOneOfItsSlave)
{
    OwedReplies owed;
    owed.sent(writeAt1000);
    owed.sent(readAt510);
    owed.sent(readOfSlave2);
    owed.sent(readAt514);
    EXPECT_TRUE(owed.came(twoRegistersReply));
    EXPECT_FALSE(owed.mustSettle(writeAt1000)) << "answered before the read";
    EXPECT_FALSE(owed.mustSettle(readAt600));
    EXPECT_TRUE(owed.mustSettle(readAt514)) << "sent after the read";
    EXPECT_TRUE(owed.mustSettle(Frame::readRequest(2, 700, 2))) << "another slave";
    EXPECT_FALSE(owed.came(twoRegistersReply)) << "no longer owed";
    EXPECT_FALSE(owed.came(writeEcho)) << "owed no longer";
}

// readAt510 and readAt600 share one reply head, so the first reply settles only readAt510 and
// readAt600 keeps that head owed until a second reply comes.
TEST(OwedRepliesTest, OfRequestsOfOneHeadInARowAReplyLeavesTheLaterOnesOwed)
{
    OwedReplies owed;
    owed.sent(readAt510);
    owed.sent(readAt600);
    EXPECT_TRUE(owed.came(twoRegistersReply));
    EXPECT_TRUE(owed.mustSettle(readAt510));
    EXPECT_TRUE(owed.came(twoRegistersReply));
    EXPECT_FALSE(owed.mustSettle(readAt510));
}

// The exception settles readAt510, the earliest read, along with the write before it, and leaves
// readAt514 owed; an exception to function 0x10 then finds no write owed.
TEST(OwedRepliesTest, AnExceptionReplySettlesTheEarliestRequestOfItsFunction)
{
    OwedReplies owed;
    owed.sent(writeAt1000);
    owed.sent(readAt510);
    owed.sent(readAt514);
    EXPECT_TRUE(owed.came(readException));
    EXPECT_FALSE(owed.mustSettle(writeAt1000));
    EXPECT_FALSE(owed.mustSettle(readAt600));
    EXPECT_TRUE(owed.mustSettle(readAt514));
    EXPECT_FALSE(owed.came(withCrc("099002"))) << "no write owed";
}

// The counts differ so each read has a head of its own; the read that reaches maxOwedPerSlave
// holds up any further request to slave 9, while slave 2, owing nothing, is not held back.
TEST(OwedRepliesTest, ASlaveOwingManyRequestsMustSettleThemBeforeAnyOther)
{
    OwedReplies owed;
    for (quint16 count = 1; count < OwedReplies::maxOwedPerSlave; ++count)
        owed.sent(Frame::readRequest(9, 500, count));
    EXPECT_FALSE(owed.mustSettle(writeAt1000));
    owed.sent(Frame::readRequest(9, 500, OwedReplies::maxOwedPerSlave));
    EXPECT_TRUE(owed.mustSettle(writeAt1000));
    EXPECT_FALSE(owed.mustSettle(readOfSlave2));
}

// With only the write owed, a one-register read at 1000 is built; with one- and two-register heads
// owed, 3 is the first count free.
TEST(OwedRepliesTest, ASettleRequestReadsAtTheSameAddressWithAHeadNotOwedBefore)
{
    OwedReplies owed;
    owed.sent(writeAt1000);
    EXPECT_EQ(owed.settleRequest(writeAt1000), Frame::readRequest(9, 1000, 1));
    owed.sent(readAt514);
    owed.sent(readAt510);
    // One register is owed before, two is the request's own head.
    EXPECT_EQ(owed.settleRequest(readAt600), Frame::readRequest(9, 600, 3));
}

// Each of 100 attempts is expected to be the same one-register read at 600, so retries add no new
// heads. One reply then settles the two-register read before it, while the settle requests after
// the answered one stay owed.
TEST(OwedRepliesTest, SettleRequestsToASilentSlaveShareOneHeadAndKeepTheBookSmall)
{
    OwedReplies owed;
    owed.sent(readAt510);
    QByteArray settle;
    for (int attempt = 0; attempt < 100; ++attempt) {
        settle = owed.settleRequest(readAt600);
        EXPECT_EQ(settle, Frame::readRequest(9, 600, 1)) << attempt;
        owed.sent(settle);
    }
    // The slave answers again: the reply to any of them settles the read.
    EXPECT_TRUE(owed.came(oneRegisterReply));
    EXPECT_FALSE(owed.mustSettle(readAt600));
    EXPECT_TRUE(owed.mustSettle(readAt514)) << "later settle requests may still be answered";
}

// ended drops the broadcast, so neither mustSettle nor came sees it afterwards.
TEST(OwedRepliesTest, ABroadcastIsOwedItsReplyOnlyWhileItsTransactionWaits)
{
    OwedReplies owed;
    const QByteArray broadcast = Frame::writeRequest(Frame::broadcastId, 1000, {0});
    owed.sent(broadcast);
    EXPECT_TRUE(owed.mayBegin(withCrc("001003e80001"))) << "a device may answer at the broadcast id";
    owed.ended(broadcast);
    EXPECT_FALSE(owed.mustSettle(broadcast));
    EXPECT_FALSE(owed.came(withCrc("001003e80001")));

    // A slave's request stays owed after its transaction: its reply may come late.
    owed.sent(writeAt1000);
    owed.ended(writeAt1000);
    EXPECT_TRUE(owed.mustSettle(writeAt1000));
}

struct BeginningRow
{
    const char* name;
    QByteArray bytes;
    bool mayBegin;
};

class OwedReplyBeginningTest : public testing::TestWithParam<BeginningRow>
{
};

TEST_P(OwedReplyBeginningTest, IsToldAsFarAsTheBytesGo)
{
    OwedReplies owed;
    owed.sent(readAt510);
    owed.sent(writeAt1000);
    EXPECT_EQ(owed.mayBegin(GetParam().bytes), GetParam().mayBegin);
}

// With readAt510 and writeAt1000 owed: a slave id alone, or slave and function, may begin a reply;
// a read's byte count must be one that is owed; a write echo must repeat the owed address; and an
// exception to an owed function passes.
INSTANTIATE_TEST_SUITE_P(
    Bytes, OwedReplyBeginningTest,
    testing::Values(BeginningRow{"Nothing", {}, false}, BeginningRow{"SlaveOwed", hex("09"), true},
                    BeginningRow{"SlaveNotOwed", hex("02"), false},
                    BeginningRow{"ReadOwed", hex("0903"), true},
                    BeginningRow{"ReadOfTheCountOwed", twoRegistersReply.left(3), true},
                    BeginningRow{"WholeReadOwed", twoRegistersReply, true},
                    BeginningRow{"ReadOfACountNotOwed", oneRegisterReply.left(3), false},
                    BeginningRow{"WriteEchoOwed", writeEcho.left(5), true},
                    BeginningRow{"WriteEchoOfAnotherAddress", withCrc("091003f20001").left(4), false},
                    BeginningRow{"ExceptionToAFunctionOwed", hex("0990"), true},
                    BeginningRow{"OtherFunction", hex("0906"), false}),
    [](const testing::TestParamInfo<BeginningRow>& info) { return std::string(info.param.name); });

} // namespace
