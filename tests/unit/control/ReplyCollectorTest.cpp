/*
 * Checks ReplyCollector::add, which takes the bytes that came and the awaited reply's head,
 * returns a ReplyCheck and hands over the awaited reply through its out parameter. Replies it
 * finds that were not awaited still settle their requests in the shared book, as the mustSettle
 * checks afterwards show.
 */
#include "ModbusTestFrames.h"
#include "modbus/ModbusRtuFrame.h"
#include "modbus/OwedReplies.h"
#include "modbus/ReplyCollector.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <string>

using Gripper::OwedReplies;
using Gripper::ReplyCollector;
namespace Frame = Gripper::ModbusRtuFrame;
using Frame::ReplyCheck;
using namespace ModbusTestFrames;

namespace {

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

// The request is recorded first so its reply is owed; a Valid result must yield the reply alone,
// without the bytes around it.
TEST_P(ReplyCheckTest, ClassifiesWhatCameForTheRequest)
{
    const ReplyRow& row = GetParam();
    OwedReplies owed;
    ReplyCollector collector(owed);
    owed.sent(row.request);
    QByteArray reply;
    EXPECT_EQ(collector.add(row.reply, Frame::replyHead(row.request), reply), row.expected);
    if (row.expected == ReplyCheck::Valid) {
        EXPECT_EQ(reply, row.request == readRequest ? readReply : writeReply);
    }
}

// Trailing bytes, and leading bytes that begin no owed reply, are passed over. A reply of the same
// slave and function but another count, address or register number is NotAReply, and only a CRC
// failure on the awaited head gives BadCrc.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyCheckTest,
    testing::Values(
        ReplyRow{"Read", readReply, readRequest, ReplyCheck::Valid},
        ReplyRow{"Write", writeReply, writeRequest, ReplyCheck::Valid},
        ReplyRow{"LongerThanExpected", readReply + hex("0102"), readRequest, ReplyCheck::Valid},
        ReplyRow{"AfterBytesThatBeginNoReply", hex("ff0009") + readReply, readRequest, ReplyCheck::Valid},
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

class ReplyCollectorTest : public testing::Test
{
protected:
    // An empty head means nothing is awaited, so add only counts owed replies.
    ReplyCheck add(const QByteArray& bytes, const QByteArray& awaited = {})
    {
        return collector.add(bytes, awaited.isEmpty() ? QByteArray() : Frame::replyHead(awaited), reply);
    }

    OwedReplies owed;
    ReplyCollector collector{owed};
    QByteArray reply;
};

// Nothing is awaited in the first call, so a write echo between stray bytes still yields
// NotAReply. The second call takes only the awaited one-register reply, yet slave 2's reply and
// the two-register reply found before it settle their reads.
TEST_F(ReplyCollectorTest, OwedRepliesAreCountedWhereverTheyLieAndTheAwaitedOneTaken)
{
    owed.sent(writeAt1000);
    owed.sent(readOfSlave2);
    owed.sent(readAt510);
    EXPECT_EQ(add(hex("ff00") + writeEcho + hex("0903")), ReplyCheck::NotAReply);
    owed.sent(readAt514);
    EXPECT_EQ(add(slave2Reply + hex("0903") + twoRegistersReply + oneRegisterReply, readAt514), ReplyCheck::Valid);
    EXPECT_EQ(reply, oneRegisterReply);
    EXPECT_FALSE(owed.mustSettle(readAt600));
    EXPECT_FALSE(owed.mustSettle(Frame::readRequest(2, 700, 2)));
}

// Cuts the two-register reply at every offset and feeds it in two calls, with slave 2's awaited
// reply placed before or after the rest; either way slave 2's reply is the one taken.
TEST_F(ReplyCollectorTest, TheBeginningOfAReplyIsKeptHoweverFewOfItsBytesCame)
{
    for (int offset = 1; offset < twoRegistersReply.size(); ++offset) {
        for (const bool restFirst : {true, false}) {
            OwedReplies owedReplies;
            ReplyCollector split(owedReplies);
            QByteArray taken;
            owedReplies.sent(readAt510);
            EXPECT_EQ(split.add(twoRegistersReply.left(offset), Frame::replyHead(readAt510), taken),
                      ReplyCheck::NotAReply);
            owedReplies.sent(readOfSlave2);
            const QByteArray rest = twoRegistersReply.mid(offset);
            EXPECT_EQ(split.add(restFirst ? rest + slave2Reply : slave2Reply + rest, Frame::replyHead(readOfSlave2),
                                taken),
                      ReplyCheck::Valid)
                << offset << " " << restFirst;
            EXPECT_EQ(taken, slave2Reply);
            // Its rest only completes it when it follows it.
            EXPECT_EQ(owedReplies.mustSettle(readAt600), !restFirst) << offset;
        }
    }
}

// The changed byte lies after the head, so the CRC fails: add reports BadCrc and readAt510 stays
// owed until the intact reply comes unawaited and settles it.
TEST_F(ReplyCollectorTest, AGarbledReplyEndsTheWaitButSettlesNothing)
{
    owed.sent(readAt510);
    QByteArray garbled = twoRegistersReply;
    garbled[4] = 0;
    EXPECT_EQ(add(garbled, readAt510), ReplyCheck::BadCrc);
    EXPECT_TRUE(owed.mustSettle(readAt600));
    EXPECT_EQ(add(twoRegistersReply), ReplyCheck::NotAReply);
    EXPECT_FALSE(owed.mustSettle(readAt600));
}

// The exception settles readAt510 without being taken, so the reply that follows finds nothing
// owed and the out parameter stays empty.
TEST_F(ReplyCollectorTest, AReplyToARequestAnsweredAlreadyIsNotTaken)
{
    owed.sent(readAt510);
    EXPECT_EQ(add(withCrc("098302"), readAt510), ReplyCheck::NotAReply);
    EXPECT_EQ(add(twoRegistersReply, readAt510), ReplyCheck::NotAReply);
    EXPECT_TRUE(reply.isEmpty());
}

} // namespace
