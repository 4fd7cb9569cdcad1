#pragma once

#include "ModbusRtuFrame.h"
#include "OwedReplies.h"

#include <QByteArray>

namespace Gripper {

// Sorts what comes on the line into whole frames, each known by its length,
// head and CRC: the frames of replies owed are taken out and counted
// (OwedReplies::came), wherever they come, before a request or during another
// request's transaction; the bytes that begin no reply owed are dropped; the
// beginning of a reply owed that has not come whole is kept, however few of
// its bytes have come, so that its end is known once it comes.
class ReplyCollector
{
public:
    explicit ReplyCollector(OwedReplies& owedReplies);

    // Adds the bytes that came. awaitedHead is the reply head of the request
    // in progress, empty between requests: Valid once its reply has come,
    // which is then in reply; else BadCrc when these bytes held a frame of its
    // head and length with a bad CRC (which settles nothing: it may be no
    // reply at all); NotAReply while neither has come.
    ModbusRtuFrame::ReplyCheck add(const QByteArray& bytes, const QByteArray& awaitedHead, QByteArray& reply);

private:
    OwedReplies& owedReplies;
    // Bytes come and not yet sorted out: the beginning of a reply owed.
    QByteArray pending;
};

} // namespace Gripper
