#pragma once

#include "ModbusConstraints.h"
#include "ModbusTransport.h"

#include <QSerialPort>
#include <QVector>
#include <functional>

namespace Gripper {

// The request-reply turn of a Modbus RTU master on a serial port (functions
// 0x03 and 0x10): pending input is dropped, the request written within 50 ms,
// and the reply collected until it is whole or the deadline (timeout + factor x
// registers, from the write) has passed; then its first expected bytes are
// checked. Not re-entrant: a transaction asked for while another one waits on
// the same port is refused with InternalError.
class ModbusRtuExchange
{
public:
    struct Outcome
    {
        ModbusTransport::VKModbusError error;
        // The values read; empty unless a read succeeded.
        QVector<quint16> values;
    };

    // Spends one slice of the wait for the reply, processing events; returns
    // false to end the wait before the reply is whole.
    using WaitSlice = std::function<bool()>;

    explicit ModbusRtuExchange(QSerialPort& port);

    Outcome read(quint8 slaveId, quint16 address, quint16 count, const ModbusConstraints& constraints,
                 const WaitSlice& waitSlice);
    Outcome write(quint8 slaveId, quint16 address, const QVector<quint16>& values,
                  const ModbusConstraints& constraints, const WaitSlice& waitSlice);

private:
    ModbusTransport::VKModbusError exchange(const QByteArray& request, int expectedLength, int deadlineMs,
                                            const WaitSlice& waitSlice, QByteArray& reply);

    QSerialPort& port;
    bool transactionInProgress = false;
};

} // namespace Gripper
