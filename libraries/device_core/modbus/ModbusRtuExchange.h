#pragma once

#include "LateReplies.h"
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
// checked. A reply belongs to one request: after a transaction that ended
// without its reply, another request whose reply could be confused with the one
// still to come goes out only once that one has come or can no longer come;
// what came meanwhile is dropped. Not re-entrant: a transaction
// asked for while another one waits on the same port is refused with
// InternalError.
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
    bool requestAndCollect(const QByteArray& request, int expectedLength, int deadlineMs,
                           const WaitSlice& waitSlice, QByteArray& reply);
    // Waits, dropping what comes, until no late reply of an earlier request
    // can be taken for request's.
    void waitOutLateReplies(const QByteArray& request, const QByteArray& replyHead, int replyLength,
                            const WaitSlice& waitSlice);

    QSerialPort& port;
    bool transactionInProgress = false;
    LateReplies lateReplies;
    QElapsedTimer lineClock;
};

} // namespace Gripper
