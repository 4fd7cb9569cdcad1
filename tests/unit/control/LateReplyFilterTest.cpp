/*
 * Tests LateReplyFilter, which sorts the bytes read from the line around each transaction and
 * reports what it finds to the LateReplies ledger it is given. Stray bytes before a request are
 * searched for whole owed replies. Owed replies of other heads are stripped from the front of a
 * reply. A partial owed reply left at the end of a transaction is kept, so the rest can be matched
 * when it comes. The fixture files each request under its reply head with one shared deadline and
 * asks whether that head is still owed.
 */
#include "modbus/LateReplyFilter.h"
#include "LateReplyRequests.h"
#include "modbus/ModbusRtuFrame.h"

#include <gtest/gtest.h>

using Gripper::LateReplies;
using Gripper::LateReplyFilter;
namespace Frame = Gripper::ModbusRtuFrame;
using LateReplyRequests::deadlineMs;
using LateReplyRequests::readAt510;
using LateReplyRequests::readAt600;

namespace {

// Builds a frame from hexadecimal text and appends its CRC, so each reply below passes the CRC
// check.
QByteArray withCrc(const char* hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    Frame::addCRC(frame);
    return frame;
}

// Requests of slaves 9 and 2, and replies to them: beside the reads at 510
// and 600, which share their head, a read of one register has another.
const QByteArray readAt514 = Frame::readRequest(9, 514, 1);
const QByteArray readOfTwo = Frame::readRequest(2, 600, 2);
const QByteArray twoRegistersReply = withCrc("09030453494d00");
const QByteArray oneRegisterReply = withCrc("09030207e8");
const QByteArray otherSlavesReply = withCrc("0203040000002a");
const QByteArray writeEcho = withCrc("091003e80001");

class LateReplyFilterTest : public testing::Test
{
protected:
    void send(const QByteArray& request, qint64 nowMs)
    {
        // Each send is filed under the head its reply would have, with the 120 ms deadline shared
        // by these tests.
        late.sent(request, Frame::replyHead(request), deadlineMs, nowMs);
    }

    bool isOwed(const QByteArray& request, qint64 nowMs) { return late.isOwed(Frame::replyHead(request), nowMs); }

    LateReplies late;
    LateReplyFilter filter{late};
};

TEST_F(LateReplyFilterTest, OwedFramesBeforeARequestAreCountedWhereverTheyLie)
{
    send(readAt510, 0);
    send(readOfTwo, 120);
    // Leading junk and a cut-off head do not hide the whole owed frames behind them. Each is
    // counted against the request it is owed to.
    filter.dropStale(QByteArray::fromHex("ff00") + twoRegistersReply + QByteArray::fromHex("0903") + otherSlavesReply,
                     300);
    EXPECT_FALSE(isOwed(readAt510, 300));
    EXPECT_FALSE(isOwed(readOfTwo, 300));
}

TEST_F(LateReplyFilterTest, AFrameOfNoOwedReplyOrWithABadCrcIsNotCounted)
{
    send(readAt510, 0);
    QByteArray garbled = twoRegistersReply;
    // Zeroing one byte keeps the frame's length but breaks its CRC. The one-register reply has a
    // head no request owes. So neither clears the debt.
    garbled[4] = 0;
    filter.dropStale(oneRegisterReply + garbled, 300);
    EXPECT_TRUE(isOwed(readAt510, 300));
}

TEST_F(LateReplyFilterTest, AnOwedReplyOfAnotherHeadIsTakenOutOfTheFrontOfAReply)
{
    send(Frame::writeRequest(9, 1000, {0}), 0);
    send(readAt510, 110);
    send(readAt514, 230);
    // The write echo and the 510 read's reply lie in front of the 514 read's own reply. Both are
    // owed to earlier requests and are removed, leaving only the reply asked for.
    QByteArray reply = writeEcho + twoRegistersReply + oneRegisterReply;
    filter.takeOutLateFrames(reply, readAt514, Frame::replyHead(readAt514), 300);
    EXPECT_EQ(reply, oneRegisterReply);
    EXPECT_FALSE(isOwed(readAt510, 300));
    EXPECT_FALSE(filter.awaitsRest(reply, 300));
}

TEST_F(LateReplyFilterTest, AFrameOfTheOwnHeadIsLeftToTheRequestThatMayTakeIt)
{
    send(readAt510, 0);
    send(readAt510, 120);
    QByteArray reply = twoRegistersReply;
    // Both owed replies have the requested head and come from this very request, so the frame
    // stays for the caller to take.
    filter.takeOutLateFrames(reply, readAt510, Frame::replyHead(readAt510), 130);
    EXPECT_EQ(reply, twoRegistersReply);
}

TEST_F(LateReplyFilterTest, AFrameOfTheOwnHeadThatMayAnswerAnotherRequestIsRefused)
{
    send(readAt510, 0);
    send(readAt600, 120);
    QByteArray reply = twoRegistersReply + twoRegistersReply;
    // The 510 and 600 reads share a head, so neither frame can be shown to be the 600 read's. Both
    // are removed and counted, and nothing is left owed.
    filter.takeOutLateFrames(reply, readAt600, Frame::replyHead(readAt600), 130);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_FALSE(isOwed(readAt600, 130));
}

TEST_F(LateReplyFilterTest, AnOwedReplyNotYetWholeIsAwaitedAndAFrameOfNoOwedReplyIsJudged)
{
    send(readAt510, 0);
    send(readAt514, 120);
    // Seven bytes of the owed reply are not yet a whole frame, so more are awaited. Another
    // slave's reply is owed to nobody, so it is left in place for the caller to judge.
    EXPECT_TRUE(filter.awaitsRest(twoRegistersReply.left(7), 130));
    QByteArray reply = otherSlavesReply;
    filter.takeOutLateFrames(reply, readAt514, Frame::replyHead(readAt514), 130);
    EXPECT_EQ(reply, otherSlavesReply);
    EXPECT_FALSE(filter.awaitsRest(reply, 130));
}

TEST_F(LateReplyFilterTest, TheEndOfAReplyThatCameInPartIsKnownWheneverItComes)
{
    for (const bool beforeTheNextRequest : {true, false}) {
        LateReplies owed;
        LateReplyFilter split(owed);
        owed.sent(readAt510, Frame::replyHead(readAt510), deadlineMs, 0);
        // The first four bytes of the 510 read's reply arrive at the end of its transaction and
        // are kept. The loop checks that the rest is matched whether it arrives alone before the
        // next request or in front of that request's reply.
        split.endTransaction(twoRegistersReply.left(4), 0, 120);
        owed.sent(readAt514, Frame::replyHead(readAt514), deadlineMs, 120);
        QByteArray reply = twoRegistersReply.mid(4) + oneRegisterReply;
        if (beforeTheNextRequest) {
            split.dropStale(twoRegistersReply.mid(4), 125);
            reply = oneRegisterReply;
        }
        EXPECT_EQ(split.awaitsRest(QByteArray(), 130), !beforeTheNextRequest);
        split.takeOutLateFrames(reply, readAt514, Frame::replyHead(readAt514), 130);
        EXPECT_EQ(reply, oneRegisterReply) << beforeTheNextRequest;
        EXPECT_FALSE(owed.isOwed(Frame::replyHead(readAt510), 130)) << beforeTheNextRequest;
    }
}

TEST_F(LateReplyFilterTest, BytesKeptThatNoEndCompletesAreNoFrame)
{
    send(readAt510, 0);
    filter.endTransaction(twoRegistersReply.left(4), 0, 120);
    send(readAt514, 120);
    QByteArray reply = oneRegisterReply + QByteArray::fromHex("0000");
    // The kept four bytes, followed by bytes that cannot complete them, form no frame. So the 514
    // reply stays at the front and the 510 reply is still owed.
    filter.takeOutLateFrames(reply, readAt514, Frame::replyHead(readAt514), 130);
    EXPECT_EQ(reply.left(oneRegisterReply.size()), oneRegisterReply);
    EXPECT_FALSE(filter.awaitsRest(reply, 130));
    EXPECT_TRUE(isOwed(readAt510, 130));
}

TEST_F(LateReplyFilterTest, WhatFollowsATakenReplyIsKeptOnlyWhenItBeginsAnOwedReply)
{
    send(readAt510, 0);
    send(readAt514, 120);
    // The three bytes after the taken one-register reply begin the owed 510 reply, so they are
    // kept and completed by the stray bytes at 140. At 210, the trailing byte begins no owed reply
    // and is not kept.
    filter.endTransaction(oneRegisterReply + twoRegistersReply.left(3), oneRegisterReply.size(), 130);
    filter.dropStale(twoRegistersReply.mid(3), 140);
    EXPECT_FALSE(isOwed(readAt510, 140));

    send(readAt510, 200);
    filter.endTransaction(twoRegistersReply + QByteArray::fromHex("ff"), twoRegistersReply.size(), 210);
    EXPECT_FALSE(filter.awaitsRest(QByteArray(), 210));
}

} // namespace
