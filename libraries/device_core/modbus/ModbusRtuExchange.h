#pragma once

#include "LateReplies.h"
#include "LateReplyFilter.h"
#include "ModbusConstraints.h"
#include "ModbusTransport.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QVector>
#include <functional>

namespace Gripper {

// The request-reply turn of a Modbus RTU master on a serial port (functions
// 0x03 and 0x10): pending input is dropped, the request written within 50 ms,
// and the reply collected until it is whole or the deadline (timeout + factor x
// registers, from the write) has passed; then its first expected bytes are
// checked. A reply belongs to one request (LateReplies): the whole frames of
// replies owed to earlier requests are counted and dropped, wherever they come
// (LateReplyFilter); a request whose reply could be confused with one owed to
// another request waits until that one has come or can no longer come, and
// nothing else waits. Not re-entrant: a transaction asked for while another
// one waits on the same port is refused with InternalError.
class ModbusRtuExchange
{
public:
    struct Outcome
    {
        ModbusTransport::VKModbusError error;
        // The values read; empty unless a read succeeded.
        QVector<quint16> values;
    };

    // Spends one slice of a wait on the line, processing events; returns false
    // to end the wait for a reply before the reply is whole.
    using WaitSlice = std::function<bool()>;

    explicit ModbusRtuExchange(QSerialPort& port);

    Outcome read(quint8 slaveId, quint16 address, quint16 count, const ModbusConstraints& constraints,
                 const WaitSlice& waitSlice);
    Outcome write(quint8 slaveId, quint16 address, const QVector<quint16>& values,
                  const ModbusConstraints& constraints, const WaitSlice& waitSlice);

private:
    ModbusTransport::VKModbusError exchange(const QByteArray& request, int expectedLength, int deadlineMs,
                                            const WaitSlice& waitSlice, QByteArray& reply);
    // Writes request and collects what comes until the reply is whole or the
    // deadline has passed; false when the request could not be written.
    bool requestAndCollect(const QByteArray& request, const QByteArray& replyHead, int expectedLength,
                           int deadlineMs, const WaitSlice& waitSlice, QByteArray& reply);
    // Adds what has come to reply, without the frames of late replies.
    void collect(QByteArray& reply, const QByteArray& request, const QByteArray& replyHead);
    // Drops what came before request, and waits, dropping what comes, while
    // replies owed to other requests may come that could be taken for its own.
    void dropStaleInput(const QByteArray& request, const QByteArray& replyHead, const WaitSlice& waitSlice);
    qint64 nowMs() const;

    QSerialPort& port;
    bool transactionInProgress = false;
    LateReplies lateReplies;
    LateReplyFilter lateReplyFilter{lateReplies};
    QElapsedTimer lineClock;
};

} // namespace Gripper
