/*
 * Splits bytes from the line into whole frames, known by the length their head tells and by a
 * valid CRC, and counts through LateReplies::came each frame whose head is still owed. Every entry
 * point first joins the partial frame kept in unfinished with the bytes after it, so a frame split
 * across calls is counted once. dropStale scans every offset of stale bytes, while
 * takeOutLateFrames strips only the front of a reply.
 */
#include "LateReplyFilter.h"

#include "ModbusRtuFrame.h"

namespace Gripper {

namespace {

// The bytes from offset on, without a copy.
QByteArray from(const QByteArray& bytes, int offset)
{
    // The view shares the storage of bytes, so it must not outlive bytes.
    return QByteArray::fromRawData(bytes.constData() + offset, bytes.size() - offset);
}

// The length of the whole frame with a valid CRC that bytes begin with; 0 when they begin none.
int wholeFrameLength(const QByteArray& bytes)
{
    const int length = ModbusRtuFrame::replyFrameLength(bytes);
    // Too few bytes (-1), no reply (0) and a CRC mismatch all give 0; a read reply whose byte
    // count is 4 needs 9 bytes before it counts.
    if (length <= 0 || bytes.size() < length || !ModbusRtuFrame::verifyCRC(bytes.left(length)))
        return 0;
    return length;
}

} // namespace

LateReplyFilter::LateReplyFilter(LateReplies& lateReplies) : lateReplies(lateReplies)
{
}

void LateReplyFilter::dropStale(const QByteArray& bytes, qint64 nowMs)
{
    QByteArray input = bytes;
    if (!completeUnfinished(input, nowMs)) {
        // Too few bytes have come to finish the kept frame, so all of them join it until more
        // come.
        unfinished += input;
        return;
    }
    // Frames are looked for at every offset: what lies between them is dropped anyway.
    for (int offset = 0; offset < input.size();) {
        const QByteArray rest = from(input, offset);
        if (isUnfinishedOwedReply(rest, nowMs)) {
            // A deep copy is needed because rest points into input, which ends with this call.
            unfinished = QByteArray(rest.constData(), rest.size());
            return;
        }
        const int length = countOwedFrame(rest, nowMs);
        // No owed frame starts here, so one byte is skipped and the next offset is tried.
        offset += length > 0 ? length : 1;
    }
}

void LateReplyFilter::takeOutLateFrames(QByteArray& reply, const QByteArray& request, const QByteArray& replyHead,
                                        qint64 nowMs)
{
    if (!completeUnfinished(reply, nowMs))
        return;
    int offset = 0;
    for (;;) {
        const QByteArray rest = from(reply, offset);
        const int length = wholeFrameLength(rest);
        if (length == 0)
            break;
        const QByteArray head = ModbusRtuFrame::headOfReply(rest);
        // A frame of the request's own head is late unless mayTake allows it, and a frame of
        // another head is late only when it is owed. A frame that is not late stops the scan and
        // stays for the caller.
        const bool late = head == replyHead ? !lateReplies.mayTake(request, head, nowMs)
                                            : lateReplies.isOwed(head, nowMs);
        if (!late)
            break;
        lateReplies.came(head, nowMs);
        offset += length;
    }
    reply.remove(0, offset);
}

bool LateReplyFilter::awaitsRest(const QByteArray& reply, qint64 nowMs)
{
    return !unfinished.isEmpty() || isUnfinishedOwedReply(reply, nowMs);
}

void LateReplyFilter::endTransaction(const QByteArray& reply, int takenLength, qint64 nowMs)
{
    // A reply taken came after the frame kept, which is then no frame.
    if (takenLength > 0)
        unfinished.clear();
    const QByteArray rest = unfinished + reply.mid(takenLength);
    unfinished = isUnfinishedOwedReply(rest, nowMs) ? rest : QByteArray();
}

bool LateReplyFilter::completeUnfinished(QByteArray& bytes, qint64 nowMs)
{
    if (unfinished.isEmpty())
        return true;
    // unfinished is kept only once its head tells a length, so needed is positive; for example, 5
    // bytes kept of a 9-byte read reply need 4 more.
    const int needed = ModbusRtuFrame::replyFrameLength(unfinished) - unfinished.size();
    if (bytes.size() < needed)
        return false;
    const QByteArray frame = unfinished + bytes.left(needed);
    unfinished.clear();
    // When the joined bytes are no owed whole frame, the kept part is dropped and bytes are judged
    // from their start.
    if (countOwedFrame(frame, nowMs) > 0)
        bytes.remove(0, needed);
    return true;
}

int LateReplyFilter::countOwedFrame(const QByteArray& bytes, qint64 nowMs)
{
    const int length = wholeFrameLength(bytes);
    if (length == 0)
        return 0;
    const QByteArray head = ModbusRtuFrame::headOfReply(bytes);
    if (!lateReplies.isOwed(head, nowMs))
        return 0;
    lateReplies.came(head, nowMs);
    return length;
}

bool LateReplyFilter::isUnfinishedOwedReply(const QByteArray& bytes, qint64 nowMs)
{
    return ModbusRtuFrame::replyFrameLength(bytes) > bytes.size() && lateReplies.beginsOwedReply(bytes, nowMs);
}

} // namespace Gripper
