#pragma once

#include <QByteArray>
#include <QHash>

namespace Gripper {

// The replies that transactions which ended without them may still bring, and
// what a later request must wait out so as not to take one for its own. A reply
// is known by its head (ModbusRtuFrame::replyHead): a request whose reply has
// another head cannot take it, and one that repeats the request to the letter
// may, since that reply reads the same registers or echoes the same write. The
// bytes of a reply that came in part or garbled have no known head, and every
// request waits them out. Times are milliseconds of one clock of the caller's.
class LateReplies
{
public:
    enum class Outcome
    {
        // A whole frame with the request's head came (taken, or with a bad CRC).
        Replied,
        // Nothing came.
        Silent,
        // Bytes came that were no whole reply to the request.
        Garbled,
    };

    // What a request waits out before it goes: until untilMs, or, when
    // replyBytes is not 0, until that many bytes of late replies have come and
    // been dropped, whichever is first.
    struct Wait
    {
        qint64 untilMs;
        int replyBytes;
    };

    // How long after a transaction's end its reply may still come: a reply
    // later than that is no reply a gripper gives.
    static constexpr int windowMs = 1000;

    // What request, whose reply begins with replyHead and is replyLength bytes
    // long, must wait out. A request that may take other replies than those
    // awaited goes only once they have come or can no longer come, so they
    // are forgotten.
    Wait before(const QByteArray& request, const QByteArray& replyHead, int replyLength, qint64 nowMs);
    // Records how request's transaction ended; a reply it did not take may
    // still come, for windowMs or for one reply time, whichever is longer.
    void after(const QByteArray& request, const QByteArray& replyHead, Outcome outcome, int deadlineMs,
               qint64 nowMs);

private:
    // Replies of one head still to come: of requests that repeated request.
    struct Awaited
    {
        QByteArray request;
        int replies = 0;
        qint64 untilMs = 0;
    };

    void forgetPast(qint64 nowMs);

    QHash<QByteArray, Awaited> awaited;
    qint64 anyBytesUntil = 0;
};

} // namespace Gripper
