#include "LateReplies.h"

#include <QtGlobal>
#include <iterator>

namespace Gripper {

LateReplies::Wait LateReplies::before(const QByteArray& request, const QByteArray& replyHead, int replyLength,
                                      qint64 nowMs)
{
    forgetPast(nowMs);
    Wait wait{qMax(nowMs, anyBytesUntil), 0};
    const auto entry = awaited.constFind(replyHead);
    if (entry == awaited.constEnd() || entry->request == request)
        return wait;
    // Bytes of no known reply leave nothing to count: then only time tells.
    if (wait.untilMs == nowMs)
        wait.replyBytes = entry->replies * replyLength;
    wait.untilMs = qMax(wait.untilMs, entry->untilMs);
    awaited.erase(entry);
    return wait;
}

void LateReplies::after(const QByteArray& request, const QByteArray& replyHead, Outcome outcome, int deadlineMs,
                        qint64 nowMs)
{
    // The reply that came, if one did, may be one that a repeated request
    // awaited: then this request's own may still come.
    const auto entry = awaited.constFind(replyHead);
    const int earlier = entry != awaited.constEnd() && entry->request == request ? entry->replies : 0;
    const int replies = earlier + (outcome == Outcome::Replied ? 0 : 1);
    if (outcome == Outcome::Garbled)
        anyBytesUntil = qMax(anyBytesUntil, nowMs + deadlineMs);
    if (replies > 0)
        awaited.insert(replyHead, {request, replies, nowMs + qMax(deadlineMs, windowMs)});
    else
        awaited.remove(replyHead);
}

void LateReplies::forgetPast(qint64 nowMs)
{
    for (auto entry = awaited.begin(); entry != awaited.end();)
        entry = entry->untilMs <= nowMs ? awaited.erase(entry) : std::next(entry);
}

} // namespace Gripper
