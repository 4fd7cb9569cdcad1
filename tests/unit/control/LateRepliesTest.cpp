#include "modbus/LateReplies.h"

#include <gtest/gtest.h>

using Gripper::LateReplies;

namespace {

const QByteArray readOfTwo = QByteArray::fromHex("090304");
const QByteArray readOfThree = QByteArray::fromHex("090306");

TEST(LateRepliesTest, AReplyIsAwaitedOnlyByRepliesItCouldBeTakenFor)
{
    LateReplies late;
    EXPECT_EQ(late.confusableUntil(readOfTwo, 10), 10);
    late.expectReply(readOfTwo, 250);
    late.expectReply(readOfTwo, 200);
    EXPECT_EQ(late.confusableUntil(readOfTwo, 130), 250);
    EXPECT_EQ(late.confusableUntil(readOfThree, 130), 130);
    EXPECT_EQ(late.confusableUntil(readOfTwo, 250), 250);
    late.expectReply(readOfThree, 300);
    EXPECT_EQ(late.confusableUntil(readOfTwo, 260), 260);
    EXPECT_EQ(late.confusableUntil(readOfThree, 260), 300);
}

TEST(LateRepliesTest, BytesOfNoKnownReplyAreAwaitedByAnyReply)
{
    LateReplies late;
    late.expectReply(readOfThree, 300);
    late.expectAnyBytes(200);
    EXPECT_EQ(late.confusableUntil(readOfTwo, 100), 200);
    EXPECT_EQ(late.confusableUntil(readOfThree, 100), 300);
    EXPECT_EQ(late.confusableUntil(readOfTwo, 200), 200);
}

} // namespace
