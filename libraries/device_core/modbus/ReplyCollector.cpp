#include "ReplyCollector.h"

namespace Gripper {

namespace {

using ReplyCheck = ModbusRtuFrame::ReplyCheck;

// The bytes from offset on, without a copy.
QByteArray from(const QByteArray& bytes, int offset)
{
    return QByteArray::fromRawData(bytes.constData() + offset, bytes.size() - offset);
}

} // namespace

ReplyCollector::ReplyCollector(OwedReplies& owedReplies) : owedReplies(owedReplies)
{
}

ReplyCheck ReplyCollector::add(const QByteArray& bytes, const QByteArray& awaitedHead, QByteArray& reply)
{
    pending += bytes;
    bool garbled = false;
    // Where the first beginning of a reply owed lies whose end has not come yet.
    int unfinished = -1;
    int offset = 0;
    while (offset < pending.size()) {
        const QByteArray rest = from(pending, offset);
        const int length = owedReplies.mayBegin(rest) ? ModbusRtuFrame::replyFrameLength(rest) : 0;
        if (length < 0 || rest.size() < length) {
            unfinished = unfinished < 0 ? offset : unfinished;
            ++offset;
            continue;
        }
        const QByteArray frame(rest.constData(), length);
        const bool awaited = !awaitedHead.isEmpty() && frame.startsWith(awaitedHead);
        const bool whole = length > 0 && ModbusRtuFrame::verifyCRC(frame);
        if (!whole || !owedReplies.came(frame)) {
            garbled = garbled || (awaited && !whole);
            ++offset;
            continue;
        }
        // The bytes of a frame come one after the other: what began before it was no frame.
        unfinished = -1;
        offset += length;
        if (awaited) {
            reply = frame;
            pending.remove(0, offset);
            return ReplyCheck::Valid;
        }
    }
    pending.remove(0, unfinished < 0 ? offset : unfinished);
    return garbled ? ReplyCheck::BadCrc : ReplyCheck::NotAReply;
}

} // namespace Gripper
