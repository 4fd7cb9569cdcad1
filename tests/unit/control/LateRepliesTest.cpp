/*
 * Drives LateReplies, a ledger of replies a slave may still send after their request's deadline,
 * through timed sequences of sends, arrivals and questions. Each request is filed under the head
 * its reply would have. A request waits while a reply of its head is owed to a different request,
 * but an identical repeat goes at once. An owed reply is forgotten when it comes, or when its
 * window of windowDeadlines deadlines from its send has passed. A slave that answers nothing
 * through the first owed window holds no later request back.
 */
#include "modbus/LateReplies.h"
#include "LateReplyRequests.h"
#include "modbus/ModbusRtuFrame.h"

#include <gtest/gtest.h>

using Gripper::LateReplies;
namespace Frame = Gripper::ModbusRtuFrame;
using LateReplyRequests::deadlineMs;
using LateReplyRequests::readAt510;
using LateReplyRequests::readAt600;

namespace {

// The head that the replies of both reads share, and a read of three
// registers, whose reply has another.
const QByteArray readOfThree = Frame::readRequest(9, 2000, 3);
const QByteArray twoRegisters = Frame::replyHead(readAt600);
const QByteArray threeRegisters = Frame::replyHead(readOfThree);
// The span after a send at 0 during which its reply stays owed: windowDeadlines times the 120 ms
// deadline.
constexpr int windowMs = LateReplies::windowDeadlines * deadlineMs;

TEST(LateRepliesTest, ARequestWhoseReplyHasAnotherHeadNeverWaits)
{
    LateReplies late;
    late.sent(readAt600, twoRegisters, deadlineMs, 0);
    // readOfThree's reply has a different head, so the reply owed to readAt600 does not hold it
    // back, and readOfThree may take its own reply.
    EXPECT_FALSE(late.mustWait(readOfThree, threeRegisters, 130));
    late.sent(readOfThree, threeRegisters, 130, 130);
    EXPECT_TRUE(late.mayTake(readOfThree, threeRegisters, 140));
}

TEST(LateRepliesTest, AnotherRequestOfTheSameHeadWaitsUntilTheOwedReplyComes)
{
    LateReplies late;
    late.sent(readAt600, twoRegisters, deadlineMs, 0);
    // At 130 the 600 read's reply, due by 120, is still owed. So the 510 read, whose reply would
    // look the same, waits until that head arrives at 280.
    EXPECT_TRUE(late.mustWait(readAt510, twoRegisters, 130));
    late.came(twoRegisters, 280);
    EXPECT_FALSE(late.isOwed(twoRegisters, 280));
    EXPECT_FALSE(late.mustWait(readAt510, twoRegisters, 280));
}

TEST(LateRepliesTest, AnotherRequestOfTheSameHeadWaitsUntilTheOwedReplyCanNoLongerCome)
{
    LateReplies late;
    late.sent(readAt600, twoRegisters, deadlineMs, 0);
    // The slave answers meanwhile: it has not fallen silent.
    late.sent(readOfThree, threeRegisters, 130, 130);
    late.came(threeRegisters, 140);
    // No frame of the owed head came, but the slave answered at 140. So the reply stays owed up to
    // the last millisecond of the window.
    EXPECT_TRUE(late.mustWait(readAt510, twoRegisters, windowMs - 1));
    EXPECT_FALSE(late.mustWait(readAt510, twoRegisters, windowMs));
    EXPECT_FALSE(late.isOwed(twoRegisters, windowMs));
}

TEST(LateRepliesTest, ARequestRepeatedToTheLetterGoesAtOnceAndMayTakeTheReply)
{
    LateReplies late;
    late.sent(readAt600, twoRegisters, deadlineMs, 0);
    // The repeat is the same request as the one still owed, so either reply answers it alike, and
    // it goes without waiting.
    EXPECT_FALSE(late.mustWait(readAt600, twoRegisters, 120));
    late.sent(readAt600, twoRegisters, deadlineMs, 120);
    EXPECT_TRUE(late.mayTake(readAt600, twoRegisters, 130));
    // The reply taken may have been the first one's: the repeat's may still come.
    late.came(twoRegisters, 130);
    // Two replies of this head are owed, one per send, so one arrival leaves the other owed.
    EXPECT_TRUE(late.mustWait(readAt510, twoRegisters, 140));
    late.came(twoRegisters, 150);
    EXPECT_FALSE(late.mustWait(readAt510, twoRegisters, 150));
}

TEST(LateRepliesTest, AFrameOfAHeadOwedToSeveralRequestsIsNobodysToTake)
{
    LateReplies late;
    late.sent(readAt600, twoRegisters, deadlineMs, 0);
    late.sent(readAt510, twoRegisters, deadlineMs, 120);
    // Both requests owe a reply of this head, so a frame of it could answer either, and neither
    // may take it.
    EXPECT_FALSE(late.mayTake(readAt510, twoRegisters, 130));
    late.came(twoRegisters, 140);
    // The one frame left may still be the other request's.
    EXPECT_FALSE(late.mayTake(readAt510, twoRegisters, 150));
    EXPECT_FALSE(late.mayTake(readAt600, twoRegisters, 150));
    late.came(twoRegisters, 160);
    // Every frame owed has come, the request's own among them.
    EXPECT_FALSE(late.mayTake(readAt510, twoRegisters, 170));
}

TEST(LateRepliesTest, ASlaveSilentPastItsFirstWindowHoldsNoRequestBack)
{
    // Six input reads of a slave that has gone, one after the other.
    constexpr int inputDeadlineMs = 130;
    const QByteArray firmwareRead = Frame::readRequest(9, 500, 3);
    LateReplies late;
    for (int read = 0; read < 6; ++read)
        late.sent(readOfThree, threeRegisters, inputDeadlineMs, read * inputDeadlineMs);
    // Only the first read's window, counted from 0, matters here. The later reads' windows reach
    // further, but the slave stayed silent through the whole first one.
    const int firstWindowMs = LateReplies::windowDeadlines * inputDeadlineMs;
    EXPECT_TRUE(late.mustWait(firmwareRead, threeRegisters, firstWindowMs - 1));
    EXPECT_FALSE(late.mustWait(firmwareRead, threeRegisters, firstWindowMs));
    // Their replies are forgotten: a slave that answers again answers the request it is sent.
    late.sent(firmwareRead, threeRegisters, inputDeadlineMs, firstWindowMs);
    EXPECT_TRUE(late.mayTake(firmwareRead, threeRegisters, firstWindowMs + 10));
}

TEST(LateRepliesTest, ASlaveThatAnswersMeanwhileHasNotFallenSilent)
{
    const QByteArray firmwareRead = Frame::readRequest(9, 500, 3);
    // Without the reply at 510, the slave has answered nothing since the read at 0, whose window
    // has ended, so the firmware read goes. With that reply, the read at 400 stays owed and the
    // firmware read waits.
    for (const bool answers : {false, true}) {
        LateReplies late;
        late.sent(readOfThree, threeRegisters, deadlineMs, 0);
        late.sent(readOfThree, threeRegisters, deadlineMs, 400);
        late.sent(readAt510, twoRegisters, deadlineMs, 500);
        if (answers)
            late.came(twoRegisters, 510);
        // Past the first input read's window, within the second's.
        EXPECT_EQ(late.mustWait(firmwareRead, threeRegisters, windowMs + 10), answers) << answers;
    }
}

TEST(LateRepliesTest, ARepeatWithAShorterDeadlineLeavesTheEarlierReplyItsTime)
{
    LateReplies late;
    late.sent(readAt600, twoRegisters, 2500, 2900);
    late.sent(readAt600, twoRegisters, 60, 5445);
    late.came(threeRegisters, 5500);
    // The repeat's 60 ms deadline does not cut short the earlier send's window, which ends at 2900
    // plus windowDeadlines × 2500.
    const qint64 firstUntilMs = 2900 + LateReplies::windowDeadlines * 2500;
    EXPECT_TRUE(late.mustWait(readAt510, twoRegisters, 6445));
    EXPECT_TRUE(late.mustWait(readAt510, twoRegisters, firstUntilMs - 1));
    EXPECT_FALSE(late.mustWait(readAt510, twoRegisters, firstUntilMs));
}

TEST(LateRepliesTest, TheBeginningOfAnOwedReplyIsKnown)
{
    LateReplies late;
    late.sent(readAt600, twoRegisters, deadlineMs, 0);
    // The owed reply is recognized from a single byte or from a longer run that starts with its
    // head. Bytes that depart from it, another slave's bytes, or no bytes at all are not
    // recognized.
    EXPECT_TRUE(late.beginsOwedReply(QByteArray::fromHex("09"), 10));
    EXPECT_TRUE(late.beginsOwedReply(QByteArray::fromHex("090304000102"), 10));
    EXPECT_FALSE(late.beginsOwedReply(QByteArray::fromHex("090306"), 10));
    EXPECT_FALSE(late.beginsOwedReply(QByteArray::fromHex("0a03"), 10));
    EXPECT_FALSE(late.beginsOwedReply(QByteArray(), 10));
}

} // namespace
