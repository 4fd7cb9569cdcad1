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
    waitOutLateReplies(replyHead, deadlineMs, waitSlice);
    if (!port.isOpen())
        return ModbusTransport::NotConnectedError;
    const ModbusTransport::VKModbusError error =
        requestAndCollect(request, expectedLength, deadlineMs, waitSlice, reply)
            ? errorOf(ModbusRtuFrame::checkReply(reply, replyHead, expectedLength))
            : ModbusTransport::TimeoutError;
    if (error != ModbusTransport::NoError)
        expectLateReply(replyHead, reply, deadlineMs);
    return error;
}

bool ModbusRtuExchange::requestAndCollect(const QByteArray& request, int expectedLength, int deadlineMs,
                                          const WaitSlice& waitSlice, QByteArray& reply)
{
    // Bytes left of an earlier reply must not be taken for this one's, nor an
    // error that the port reported before this request end the wait for its reply.
    port.clear(QSerialPort::Input);
    port.clearError();
    port.write(request);
    QElapsedTimer clock;
    clock.start();
    if (!port.waitForBytesWritten(writeTimeoutMs))
        return false;
    while (port.isOpen() && clock.elapsed() < deadlineMs && port.bytesAvailable() < expectedLength) {
        if (!waitSlice())
            break;
    }
    reply = port.readAll();
    return true;
}

void ModbusRtuExchange::waitOutLateReplies(const QByteArray& replyHead, int deadlineMs, const WaitSlice& waitSlice)
{
    const qint64 until = lateReplies.confusableUntil(replyHead, lineClock.elapsed());
    if (until <= lineClock.elapsed())
        return;
    // A line that has not fallen quiet one reply time later will not; the reply
    // then fails its checks.
    const qint64 giveUpAt = until + deadlineMs;
    bool quiet = false;
    while (port.isOpen() && lineClock.elapsed() < giveUpAt && !(quiet && lineClock.elapsed() >= until)) {
        // The strategy's verdict on the port does not matter here: this waits for time to pass.
        waitSlice();
        quiet = port.readAll().isEmpty();
    }
}

void ModbusRtuExchange::expectLateReply(const QByteArray& replyHead, const QByteArray& reply, int deadlineMs)
{
    // A reply that did not come may still come, for one reply time more, as
    // may the rest of one that came in part or garbled.
    const qint64 until = lineClock.elapsed() + deadlineMs;
    if (reply.isEmpty())
        lateReplies.expectReply(replyHead, until);
    else
        lateReplies.expectAnyBytes(until);
}

} // namespace Gripper
