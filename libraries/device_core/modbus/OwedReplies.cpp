#include "OwedReplies.h"

#include "ModbusRtuFrame.h"

#include <QtGlobal>
#include <algorithm>

namespace Gripper {

namespace {

// A read of more registers has no reply frame of 256 bytes or fewer.
constexpr quint16 maxReadCount = 125;

quint8 slaveOf(const QByteArray& frame)
{
    return static_cast<quint8>(frame.at(0));
}

// Whether the shorter of the two is the beginning of the other.
bool beginAlike(const QByteArray& bytes, const QByteArray& head)
{
    const int common = qMin(bytes.size(), head.size());
    return bytes.left(common) == head.left(common);
}

// Whether a frame, or its beginning as far as it goes, can answer a request with that reply head.
bool mayAnswer(const QByteArray& frame, const QByteArray& head)
{
    if (ModbusRtuFrame::isException(frame))
        return ModbusRtuFrame::functionAnswered(frame) == ModbusRtuFrame::functionAnswered(head);
    return beginAlike(frame, head);
}

} // namespace

void OwedReplies::sent(const QByteArray& request)
{
    const QByteArray head = ModbusRtuFrame::replyHead(request);
    Requests& slaveRequests = owed[slaveOf(request)];
    if (!slaveRequests.isEmpty() && slaveRequests.last().head == head)
        ++slaveRequests.last().replies;
    else
        slaveRequests.append({head, 1});
}

void OwedReplies::ended(const QByteArray& request)
{
    if (ModbusRtuFrame::isBroadcast(request))
        owed.remove(ModbusRtuFrame::broadcastId);
}

bool OwedReplies::came(const QByteArray& frame)
{
    const auto slaveRequests = owed.find(slaveOf(frame));
    if (slaveRequests == owed.end())
        return false;
    const auto answered = std::find_if(slaveRequests->begin(), slaveRequests->end(),
                                       [&frame](const Owed& request) { return mayAnswer(frame, request.head); });
    if (answered == slaveRequests->end())
        return false;
    // Of requests of one head sent one after the other, the frame may answer
    // any: the later ones may still be answered.
    const bool allAnswered = --answered->replies == 0;
    slaveRequests->erase(slaveRequests->begin(), allAnswered ? answered + 1 : answered);
    if (slaveRequests->isEmpty())
        owed.erase(slaveRequests);
    return true;
}

bool OwedReplies::mayBegin(const QByteArray& bytes) const
{
    if (bytes.isEmpty())
        return false;
    const Requests slaveRequests = owed.value(slaveOf(bytes));
    return std::any_of(slaveRequests.cbegin(), slaveRequests.cend(),
                       [&bytes](const Owed& request) { return mayAnswer(bytes, request.head); });
}

bool OwedReplies::mustSettle(const QByteArray& request) const
{
    const Requests slaveRequests = owed.value(slaveOf(request));
    return slaveRequests.size() >= maxOwedPerSlave
           || holdsHead(slaveRequests, slaveRequests.size(), ModbusRtuFrame::replyHead(request));
}

QByteArray OwedReplies::settleRequest(const QByteArray& request) const
{
    const quint8 slaveId = slaveOf(request);
    const QByteArray requestHead = ModbusRtuFrame::replyHead(request);
    const Requests slaveRequests = owed.value(slaveId);
    // The last requests may be settle requests that went unanswered: this one
    // may share their head, as a reply to any of them comes after every
    // request before them. The book holds fewer heads than there are counts.
    for (quint16 count = 1; count <= maxReadCount; ++count) {
        const QByteArray candidate = ModbusRtuFrame::readRequest(slaveId, ModbusRtuFrame::addressOf(request), count);
        const QByteArray head = ModbusRtuFrame::replyHead(candidate);
        if (head != requestHead && !holdsHead(slaveRequests, slaveRequests.size() - 1, head))
            return candidate;
    }
    Q_UNREACHABLE();
    return {};
}

bool OwedReplies::holdsHead(const Requests& slaveRequests, int end, const QByteArray& head)
{
    return std::any_of(slaveRequests.cbegin(), slaveRequests.cbegin() + qMax(end, 0),
                       [&head](const Owed& request) { return request.head == head; });
}

} // namespace Gripper
