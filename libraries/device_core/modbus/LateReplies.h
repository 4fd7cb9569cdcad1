#pragma once

#include <QByteArray>
#include <QHash>

namespace Gripper {

// The replies that failed transactions may still be sent, and until when: what
// a later request must not take for its own reply. A reply is known by its head
// (ModbusRtuFrame::replyHead); the bytes of a reply that came in part or
// garbled have no known head, and any reply could be confused with them. Times
// are milliseconds of one clock of the caller's.
class LateReplies
{
public:
    // A reply that begins with replyHead may still come until untilMs.
    void expectReply(const QByteArray& replyHead, qint64 untilMs);
    // Bytes of any kind may still come until untilMs.
    void expectAnyBytes(qint64 untilMs);
    // Until when a late reply or late bytes may still come that a reply
    // beginning with replyHead could be confused with; nowMs when none may.
    // Forgets what can no longer come.
    qint64 confusableUntil(const QByteArray& replyHead, qint64 nowMs);

private:
    QHash<QByteArray, qint64> replyUntil;
    qint64 anyBytesUntil = 0;
};

} // namespace Gripper
