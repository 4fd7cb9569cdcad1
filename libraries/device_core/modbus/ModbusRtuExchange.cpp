#include "ModbusRtuExchange.h"

#include "ModbusRtuFrame.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>

namespace Gripper {

namespace {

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
    return ModbusTransport::TimeoutError;
}

} // namespace

ModbusRtuExchange::ModbusRtuExchange(QSerialPort& port) : port(port)
{
    lineClock.start();
}

ModbusRtuExchange::Outcome ModbusRtuExchange::read(quint8 slaveId, quint16 address, quint16 count,
                                                   const ModbusConstraints& constraints, const WaitSlice& waitSlice)
{
    QByteArray reply;
    const ModbusTransport::VKModbusError error =
        exchange(ModbusRtuFrame::readRequest(slaveId, address, count), ModbusRtuFrame::readReplyLength(count),
                 constraints.deadlineFor(count), waitSlice, reply);
    if (error != ModbusTransport::NoError)
        return {error, {}};
    return {error, ModbusRtuFrame::readReplyValues(reply, count)};
}

ModbusRtuExchange::Outcome ModbusRtuExchange::write(quint8 slaveId, quint16 address, const QVector<quint16>& values,
                                                    const ModbusConstraints& constraints,
                                                    const WaitSlice& waitSlice)
{
    QByteArray reply;
    return {exchange(ModbusRtuFrame::writeRequest(slaveId, address, values), ModbusRtuFrame::writeReplyLength,
                     constraints.deadlineFor(values.size()), waitSlice, reply),
            {}};
}

ModbusTransport::VKModbusError ModbusRtuExchange::exchange(const QByteArray& request, int expectedLength,
                                                           int deadlineMs, const WaitSlice& waitSlice,
                                                           QByteArray& reply)
{
    // A handler run by this transaction's wait must not interleave a request of
    // its own with ours, nor take our reply for its own.
    if (transactionInProgress)
        return ModbusTransport::InternalError;
    const QScopedValueRollback<bool> inProgress(transactionInProgress, true);
    const QByteArray replyHead = ModbusRtuFrame::replyHead(request);
    dropStaleInput(request, replyHead, waitSlice);
    if (!port.isOpen())
        return ModbusTransport::NotConnectedError;
    const bool written = requestAndCollect(request, replyHead, expectedLength, deadlineMs, waitSlice, reply);
    const ModbusRtuFrame::ReplyCheck check = ModbusRtuFrame::checkReply(reply, replyHead, expectedLength);
    // A frame of the reply's head and length came, whole or garbled by a bad CRC.
    const bool taken = check != ModbusRtuFrame::ReplyCheck::NotAReply;
    if (taken)
        lateReplies.came(replyHead, nowMs());
    lateReplyFilter.endTransaction(reply, taken ? expectedLength : 0, nowMs());
    return written ? errorOf(check) : ModbusTransport::TimeoutError;
}

bool ModbusRtuExchange::requestAndCollect(const QByteArray& request, const QByteArray& replyHead,
                                          int expectedLength, int deadlineMs, const WaitSlice& waitSlice,
                                          QByteArray& reply)
{
    // An error that the port reported before this request must not end the wait for its reply.
    port.clearError();
    port.write(request);
    lateReplies.sent(request, replyHead, deadlineMs, nowMs());
    QElapsedTimer clock;
    clock.start();
    if (!port.waitForBytesWritten(writeTimeoutMs))
        return false;
    bool waiting = true;
    while (waiting) {
        waiting = port.isOpen() && clock.elapsed() < deadlineMs
                  && (reply.size() < expectedLength || lateReplyFilter.awaitsRest(reply, nowMs())) && waitSlice();
        collect(reply, request, replyHead);
    }
    return true;
}

void ModbusRtuExchange::collect(QByteArray& reply, const QByteArray& request, const QByteArray& replyHead)
{
    if (port.isOpen())
        reply += port.readAll();
    lateReplyFilter.takeOutLateFrames(reply, request, replyHead, nowMs());
}

void ModbusRtuExchange::dropStaleInput(const QByteArray& request, const QByteArray& replyHead,
                                       const WaitSlice& waitSlice)
{
    while (port.isOpen()) {
        // Also what the system holds for the port and the event loop has not yet read.
        port.waitForReadyRead(0);
        lateReplyFilter.dropStale(port.readAll(), nowMs());
        if (!lateReplies.mustWait(request, replyHead, nowMs()))
            return;
        // The strategy's verdict on the port does not matter here: this waits for replies, or for time to pass.
        waitSlice();
    }
}

qint64 ModbusRtuExchange::nowMs() const
{
    return lineClock.elapsed();
}

} // namespace Gripper
