#include "modbus/LateReplies.h"

#include <gtest/gtest.h>

using Gripper::LateReplies;
using Outcome = LateReplies::Outcome;

namespace {

// Reads of two registers of slave 9 at 500 and at 515, a read of three, and
// the head their replies begin with.
const QByteArray readAt500 = QByteArray::fromHex("090301f400020000");
const QByteArray readAt515 = QByteArray::fromHex("090302030002ffff");
const QByteArray readOfThree = QByteArray::fromHex("090301f40003aaaa");
const QByteArray twoRegisters = QByteArray::fromHex("090304");
const QByteArray threeRegisters = QByteArray::fromHex("090306");
constexpr int replyLength = 9;
constexpr int deadlineMs = 120;

void expectWait(const LateReplies::Wait& wait, qint64 untilMs, int replyBytes)
{
    EXPECT_EQ(wait.untilMs, untilMs);
    EXPECT_EQ(wait.replyBytes, replyBytes);
}

TEST(LateRepliesTest, AnotherRequestOfTheSameHeadWaitsForTheMissingReplyOrItsWindow)
{
    LateReplies late;
    expectWait(late.before(readAt500, twoRegisters, replyLength, 0), 0, 0);
    late.after(readAt500, twoRegisters, Outcome::Silent, deadlineMs, 120);
    // Replies of another head cannot be taken for it.
    expectWait(late.before(readOfThree, threeRegisters, 11, 130), 130, 0);
    expectWait(late.before(readAt515, twoRegisters, replyLength, 130), 120 + LateReplies::windowMs, replyLength);
    // That wait has dropped the reply, or outlived it.
    expectWait(late.before(readAt500, twoRegisters, replyLength, 140), 140, 0);
}

TEST(LateRepliesTest, ARepeatedRequestGoesAtOnceAndLeavesItsOwnReplyAwaited)
{
    LateReplies late;
    late.after(readAt500, twoRegisters, Outcome::Silent, deadlineMs, 120);
    expectWait(late.before(readAt500, twoRegisters, replyLength, 130), 130, 0);
    // The reply it took may have been the first request's: its own may still come.
    late.after(readAt500, twoRegisters, Outcome::Replied, deadlineMs, 150);
    expectWait(late.before(readAt515, twoRegisters, replyLength, 160), 150 + LateReplies::windowMs, replyLength);

    // Two silent ones leave two replies awaited.
    late.after(readAt515, twoRegisters, Outcome::Silent, deadlineMs, 400);
    late.before(readAt515, twoRegisters, replyLength, 400);
    late.after(readAt515, twoRegisters, Outcome::Silent, deadlineMs, 520);
    expectWait(late.before(readAt500, twoRegisters, replyLength, 530), 520 + LateReplies::windowMs, 2 * replyLength);
}

TEST(LateRepliesTest, AReplyInTimeLeavesNothingAwaitedAndTheWindowEnds)
{
    LateReplies late;
    late.after(readAt500, twoRegisters, Outcome::Replied, deadlineMs, 10);
    expectWait(late.before(readAt515, twoRegisters, replyLength, 20), 20, 0);
    late.after(readAt515, twoRegisters, Outcome::Silent, deadlineMs, 200);
    const qint64 past = 200 + LateReplies::windowMs;
    expectWait(late.before(readAt500, twoRegisters, replyLength, past), past, 0);
}

TEST(LateRepliesTest, BytesOfNoKnownReplyAreWaitedOutByEveryRequestForOneReplyTime)
{
    LateReplies late;
    late.after(readAt500, twoRegisters, Outcome::Garbled, deadlineMs, 100);
    expectWait(late.before(readOfThree, threeRegisters, 11, 110), 100 + deadlineMs, 0);
    // No count of bytes tells when those are over: the window does.
    expectWait(late.before(readAt515, twoRegisters, replyLength, 110), 100 + LateReplies::windowMs, 0);
    expectWait(late.before(readOfThree, threeRegisters, 11, 100 + deadlineMs), 100 + deadlineMs, 0);
}

} // namespace
