#pragma once

#include <QByteArray>
#include <QHash>

namespace Gripper {

// The replies that requests are still owed. Modbus RTU replies carry no
// transaction number: a reply is known by its head (ModbusRtuFrame::replyHead),
// which it shares with the replies to every request that reads as many
// registers of the same slave, or writes as many at the same address. Every
// request that goes out is owed one reply of its head until a whole frame of
// that head comes (taken, refused or dropped: whose it was cannot be told, so
// whole frames are counted), or until windowDeadlines of its deadlines have
// passed since it went out: a reply later than that is no reply a gripper
// gives. A frame of a head may be taken for a request's reply only when every
// reply of that head still owed answers a request equal to it to the letter,
// which reads the same registers or echoes the same write. Times are
// milliseconds of one clock of the caller's.
class LateReplies
{
public:
    static constexpr int windowDeadlines = 6;

    // request, whose reply begins with replyHead, went out.
    void sent(const QByteArray& request, const QByteArray& replyHead, int deadlineMs, qint64 nowMs);
    // A whole frame that begins with replyHead came: one reply of that head
    // fewer is owed, and its slave answers.
    void came(const QByteArray& replyHead, qint64 nowMs);
    bool isOwed(const QByteArray& replyHead, qint64 nowMs);
    // Whether a frame that begins with replyHead, coming after request went
    // out, may be taken for request's reply.
    bool mayTake(const QByteArray& request, const QByteArray& replyHead, qint64 nowMs);
    // Whether request must wait before it goes: replies of its head owed to
    // other requests may still come. They cannot once their slave has fallen
    // silent: nothing came from it since the first of them went out, and
    // that one's window has passed (a slave that answers late answers within
    // it). Then they are forgotten, and a slave that answers again answers
    // the request it is sent.
    bool mustWait(const QByteArray& request, const QByteArray& replyHead, qint64 nowMs);
    // Whether bytes are the beginning of a reply owed, as far as they go.
    bool beginsOwedReply(const QByteArray& bytes, qint64 nowMs);

private:
    // The replies of one head still owed.
    struct Owed
    {
        // The request that they all answer; empty when they answer several.
        QByteArray request;
        int replies = 0;
        qint64 untilMs = 0;
        // When the first of them went out, and when its window ends.
        qint64 firstSentMs = 0;
        qint64 firstUntilMs = 0;
    };

    bool hasFallenSilent(const QByteArray& replyHead, const Owed& owed, qint64 nowMs) const;
    void forgetPast(qint64 nowMs);

    QHash<QByteArray, Owed> owed;
    // When the last whole frame of each slave came.
    QHash<quint8, qint64> heardMs;
};

} // namespace Gripper
