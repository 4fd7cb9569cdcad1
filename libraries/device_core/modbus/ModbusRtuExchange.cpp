/*
 * Runs one read or write transaction on an RtuLine. Bytes already waiting go to the collector
 * first, then a settle request goes out when OwedReplies asks for one, and only then is the
 * request written and its reply collected slice by slice. OwedReplies is told when each request
 * goes and when its wait ends, so late replies to earlier requests are not taken for this one. The
 * transactionInProgress flag refuses a transaction started from inside a wait slice.
 */
#include "ModbusRtuExchange.h"

#include <QScopedValueRollback>

namespace Gripper {

namespace {

// The time allowed for writing a request to the line, in milliseconds.
constexpr int writeTimeoutMs = 50;

ModbusTransport::VKModbusError errorOf(ModbusRtuFrame::ReplyCheck check)
{
    switch (check) {
    case ModbusRtuFrame::ReplyCheck::Valid:
        return ModbusTransport::NoError;
    case ModbusRtuFrame::ReplyCheck::BadCrc:
        return ModbusTransport::BadCrcError;
    case ModbusRtuFrame::ReplyCheck::NotAReply:
        break;
    }
    // Nothing that answers came before the deadline, and callers see that as a timeout.
    return ModbusTransport::TimeoutError;
}

} // namespace

ModbusRtuExchange::ModbusRtuExchange(RtuLine& line) : line(line)
{
}

ModbusRtuExchange::Outcome ModbusRtuExchange::read(quint8 slaveId, quint16 address, quint16 count,
                                                   const ModbusConstraints& constraints, const WaitSlice& waitSlice)
{
    QByteArray reply;
    ModbusTransport::VKModbusError error =
        exchange(ModbusRtuFrame::readRequest(slaveId, address, count), constraints, waitSlice, reply);
    // More registers than a reply's byte count can tell have no reply of their own.
    if (error == ModbusTransport::NoError && reply.size() < ModbusRtuFrame::readReplyLength(count))
        error = ModbusTransport::TimeoutError;
    if (error != ModbusTransport::NoError)
        return {error, {}};
    return {error, ModbusRtuFrame::readReplyValues(reply, count)};
}

ModbusRtuExchange::Outcome ModbusRtuExchange::write(quint8 slaveId, quint16 address, const QVector<quint16>& values,
                                                    const ModbusConstraints& constraints,
                                                    const WaitSlice& waitSlice)
{
    QByteArray reply;
    return {exchange(ModbusRtuFrame::writeRequest(slaveId, address, values), constraints, waitSlice, reply), {}};
}

ModbusTransport::VKModbusError ModbusRtuExchange::exchange(const QByteArray& request,
                                                           const ModbusConstraints& constraints,
                                                           const WaitSlice& waitSlice, QByteArray& reply)
{
    // A handler run by this transaction's wait must not interleave a request of
    // its own with ours, nor take our reply for its own.
    if (transactionInProgress)
        return ModbusTransport::InternalError;
    // The flag is set for this call and reset on every return, including the early ones.
    const QScopedValueRollback<bool> inProgress(transactionInProgress, true);
    // What came before the request: late replies, and the beginning of one.
    collector.add(line.receiveAll(), {}, reply);
    if (!line.isOpen())
        return ModbusTransport::NotConnectedError;
    // When this request's reply could be taken for one still owed, the request goes only after
    // settle succeeds; otherwise it fails with settle's error and is never written.
    if (owedReplies.mustSettle(request)) {
        const ReplyCheck settled = settle(request, constraints, waitSlice);
        if (settled != ReplyCheck::Valid)
            return errorOf(settled);
    }
    // Collecting ends on a valid reply or a bad CRC; NotAReply keeps the wait going until the
    // deadline.
    return errorOf(sendAndCollect(request, constraints.deadlineFor(ModbusRtuFrame::registersOf(request)), waitSlice,
                                  [](ReplyCheck check) { return check != ReplyCheck::NotAReply; }, reply));
}

ModbusRtuExchange::ReplyCheck ModbusRtuExchange::settle(const QByteArray& request,
                                                        const ModbusConstraints& constraints,
                                                        const WaitSlice& waitSlice)
{
    const QByteArray settleRequest = owedReplies.settleRequest(request);
    QByteArray reply;
    // A late reply that came meanwhile may settle it before the settle request's reply.
    const ReplyCheck check = sendAndCollect(
        settleRequest, constraints.deadlineFor(ModbusRtuFrame::registersOf(settleRequest)), waitSlice,
        [&](ReplyCheck settleCheck) {
            // The wait is also over once late frames have settled what is owed, even if the settle
            // request's own reply has not come.
            return settleCheck != ReplyCheck::NotAReply || !owedReplies.mustSettle(request);
        },
        reply);
    if (!owedReplies.mustSettle(request))
        return ReplyCheck::Valid;
    // Nothing is settled yet: a garbled frame reads as BadCrc, and anything else as a timeout.
    return check == ReplyCheck::BadCrc ? ReplyCheck::BadCrc : ReplyCheck::NotAReply;
}

ModbusRtuExchange::ReplyCheck ModbusRtuExchange::sendAndCollect(const QByteArray& request, int deadlineMs,
                                                                const WaitSlice& waitSlice,
                                                                const std::function<bool(ReplyCheck)>& isOver,
                                                                QByteArray& reply)
{
    const QByteArray head = ModbusRtuFrame::replyHead(request);
    // The time is taken before the write, so the deadline counts from when sending began.
    const qint64 sentMs = line.nowMs();
    // Owed from now on, also when it is not written in time: part of it may have gone.
    owedReplies.sent(request);
    ReplyCheck check = ReplyCheck::NotAReply;
    bool waiting = line.send(request, writeTimeoutMs);
    while (waiting && !isOver(check)) {
        // waiting is computed before the receive, so the bytes of the last slice are still
        // collected before the loop ends.
        waiting = line.isOpen() && line.nowMs() - sentMs < deadlineMs && waitSlice();
        check = collector.add(line.receive(), head, reply);
    }
    owedReplies.ended(request);
    return check;
}

} // namespace Gripper
