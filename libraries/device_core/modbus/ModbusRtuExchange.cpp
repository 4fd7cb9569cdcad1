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
    if (!port.isOpen())
        return ModbusTransport::NotConnectedError;
    // Late bytes of an earlier reply must not be taken for this one's.
    port.clear(QSerialPort::Input);
    port.write(request);
    QElapsedTimer clock;
    clock.start();
    if (!port.waitForBytesWritten(writeTimeoutMs))
        return ModbusTransport::TimeoutError;
    while (port.isOpen() && clock.elapsed() < deadlineMs && port.bytesAvailable() < expectedLength) {
        if (!waitSlice())
            break;
    }
    reply = port.readAll();
    return errorOf(ModbusRtuFrame::checkReply(reply, ModbusRtuFrame::replyHead(request), expectedLength));
}

} // namespace Gripper
