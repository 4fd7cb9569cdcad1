/*
 * Tracks, per expected reply head, how many replies are owed, to which request and until when,
 * plus when each slave was last heard. Every call first drops entries whose time has passed, so
 * expiry follows the times the caller passes in. sent and came keep the counts; the other methods
 * judge frames against them.
 */
#include "LateReplies.h"

#include <QtGlobal>
#include <iterator>
#include <limits>

namespace Gripper {

namespace {

constexpr qint64 neverHeard = std::numeric_limits<qint64>::min();

quint8 slaveOf(const QByteArray& replyHead)
{
    // The first byte of a reply head is its slave address; the head must not be empty.
    return static_cast<quint8>(replyHead.at(0));
}

} // namespace

void LateReplies::sent(const QByteArray& request, const QByteArray& replyHead, int deadlineMs, qint64 nowMs)
{
    forgetPast(nowMs);
    // An entry lives windowDeadlines times the request's deadline from now.
    const qint64 untilMs = nowMs + static_cast<qint64>(windowDeadlines) * deadlineMs;
    const auto entry = owed.find(replyHead);
    if (entry == owed.end()) {
        owed.insert(replyHead, {request, 1, untilMs, nowMs, untilMs});
        return;
    }
    if (entry->request != request)
        entry->request.clear();
    ++entry->replies;
    // A request repeated with a shorter deadline leaves the earlier replies their time.
    entry->untilMs = qMax(entry->untilMs, untilMs);
}

void LateReplies::came(const QByteArray& replyHead, qint64 nowMs)
{
    heardMs.insert(slaveOf(replyHead), nowMs);
    forgetPast(nowMs);
    const auto entry = owed.find(replyHead);
    if (entry != owed.end() && --entry->replies == 0)
        owed.erase(entry);
}

bool LateReplies::isOwed(const QByteArray& replyHead, qint64 nowMs)
{
    forgetPast(nowMs);
    return owed.contains(replyHead);
}

bool LateReplies::mayTake(const QByteArray& request, const QByteArray& replyHead, qint64 nowMs)
{
    forgetPast(nowMs);
    // No entry: the frames of the head that came were as many as the requests
    // owed them, this one's among them.
    const auto entry = owed.constFind(replyHead);
    return entry != owed.constEnd() && entry->request == request;
}

bool LateReplies::mustWait(const QByteArray& request, const QByteArray& replyHead, qint64 nowMs)
{
    forgetPast(nowMs);
    const auto entry = owed.find(replyHead);
    if (entry == owed.end() || entry->request == request)
        return false;
    // Another request still owns the head; the entry is dropped only after its first window has
    // passed with no frame from that slave since its first send.
    if (!hasFallenSilent(replyHead, *entry, nowMs))
        return true;
    owed.erase(entry);
    return false;
}

bool LateReplies::beginsOwedReply(const QByteArray& bytes, qint64 nowMs)
{
    if (bytes.isEmpty())
        return false;
    forgetPast(nowMs);
    for (auto entry = owed.constBegin(); entry != owed.constEnd(); ++entry) {
        const int common = qMin(bytes.size(), entry.key().size());
        // Comparing only the common length lets a partial frame, even a lone slave byte, match an
        // owed head.
        if (bytes.left(common) == entry.key().left(common))
            return true;
    }
    return false;
}

bool LateReplies::hasFallenSilent(const QByteArray& replyHead, const Owed& entry, qint64 nowMs) const
{
    // neverHeard is below any send time, so a slave never heard counts as silent.
    return nowMs >= entry.firstUntilMs && heardMs.value(slaveOf(replyHead), neverHeard) < entry.firstSentMs;
}

void LateReplies::forgetPast(qint64 nowMs)
{
    for (auto entry = owed.begin(); entry != owed.end();)
        entry = entry->untilMs <= nowMs ? owed.erase(entry) : std::next(entry);
}

} // namespace Gripper
