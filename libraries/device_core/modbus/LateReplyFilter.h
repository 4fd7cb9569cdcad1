#pragma once

#include "LateReplies.h"

#include <QByteArray>

namespace Gripper {

// Sorts out what comes on the line by whole frames (length, head and CRC): the
// frames of replies owed to earlier requests are taken out and counted
// (LateReplies::came), wherever they come, before a request or in the middle of
// another request's transaction, which then goes on waiting for its own reply.
// A frame begun and not finished when a transaction ends is kept, so that its
// end, once it comes, is known for the end of a whole frame.
class LateReplyFilter
{
public:
    explicit LateReplyFilter(LateReplies& lateReplies);

    // Before a request all that came is stale: the whole frames of owed
    // replies in it are counted, wherever they lie, and the rest is dropped,
    // but for the beginning of an owed reply at its end.
    void dropStale(const QByteArray& bytes, qint64 nowMs);
    // During request's transaction, on what has come so far: takes out of its
    // front the end of a frame kept from before, and the whole frames that
    // cannot be request's reply: owed replies of other heads, and frames of
    // its own head that may answer another request.
    void takeOutLateFrames(QByteArray& reply, const QByteArray& request, const QByteArray& replyHead,
                           qint64 nowMs);
    // Whether reply must grow before it can be judged: it may begin with the
    // end of a frame kept from before, or with an owed reply not yet whole.
    bool awaitsRest(const QByteArray& reply, qint64 nowMs);
    // After a transaction, on what came: its first takenLength bytes were the
    // transaction's reply; the rest is kept when it begins an owed reply, or
    // goes on with one kept from before.
    void endTransaction(const QByteArray& reply, int takenLength, qint64 nowMs);

private:
    // Takes the end of the frame kept from before out of the front of bytes
    // when the two make the whole frame of an owed reply; false while too few
    // bytes have come to tell.
    bool completeUnfinished(QByteArray& bytes, qint64 nowMs);
    // The length of the whole frame of an owed reply that bytes begin with,
    // counted; 0 when they begin none.
    int countOwedFrame(const QByteArray& bytes, qint64 nowMs);
    bool isUnfinishedOwedReply(const QByteArray& bytes, qint64 nowMs);

    LateReplies& lateReplies;
    QByteArray unfinished;
};

} // namespace Gripper
