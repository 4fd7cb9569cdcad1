#include "LateReplies.h"

#include <QtGlobal>
#include <iterator>

namespace Gripper {

void LateReplies::expectReply(const QByteArray& replyHead, qint64 untilMs)
{
    qint64& until = replyUntil[replyHead];
    until = qMax(until, untilMs);
}

void LateReplies::expectAnyBytes(qint64 untilMs)
{
    anyBytesUntil = qMax(anyBytesUntil, untilMs);
}

qint64 LateReplies::confusableUntil(const QByteArray& replyHead, qint64 nowMs)
{
    for (auto entry = replyUntil.begin(); entry != replyUntil.end();)
        entry = entry.value() <= nowMs ? replyUntil.erase(entry) : std::next(entry);
    return qMax(nowMs, qMax(anyBytesUntil, replyUntil.value(replyHead)));
}

} // namespace Gripper
