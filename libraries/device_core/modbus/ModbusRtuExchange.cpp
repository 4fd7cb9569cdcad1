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

LateReplies::Outcome outcomeOf(ModbusRtuFrame::ReplyCheck check, const QByteArray& reply)
{
    if (check != ModbusRtuFrame::ReplyCheck::NotAReply)
        return LateReplies::Outcome::Replied;
    return reply.isEmpty() ? LateReplies::Outcome::Silent : LateReplies::Outcome::Garbled;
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
    waitOutLateReplies(request, replyHead, expectedLength, waitSlice);
    if (!port.isOpen())
        return ModbusTransport::NotConnectedError;
    const bool written = requestAndCollect(request, expectedLength, deadlineMs, waitSlice, reply);
    const ModbusRtuFrame::ReplyCheck check = ModbusRtuFrame::checkReply(reply, replyHead, expectedLength);
    lateReplies.after(request, replyHead, outcomeOf(check, reply), deadlineMs, lineClock.elapsed());
    return written ? errorOf(check) : ModbusTransport::TimeoutError;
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

void ModbusRtuExchange::waitOutLateReplies(const QByteArray& request, const QByteArray& replyHead, int replyLength,
                                           const WaitSlice& waitSlice)
{
    const LateReplies::Wait wait = lateReplies.before(request, replyHead, replyLength, lineClock.elapsed());
    int dropped = 0;
    while (port.isOpen() && lineClock.elapsed() < wait.untilMs && (wait.replyBytes == 0 || dropped < wait.replyBytes)) {
        // The strategy's verdict on the port does not matter here: this waits for time to pass.
        waitSlice();
        dropped += port.readAll().size();
    }
}

} // namespace Gripper
