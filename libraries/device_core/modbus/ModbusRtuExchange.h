#pragma once

#include "ModbusConstraints.h"
#include "ModbusTransport.h"
#include "OwedReplies.h"
#include "ReplyCollector.h"
#include "RtuLine.h"

#include <QVector>
#include <functional>

namespace Gripper {

// The request-reply turn of a Modbus RTU master (functions 0x03 and 0x10):
// what came before the request is sorted out, the request written within
// 50 ms, and the reply collected until it has come or the deadline (timeout +
// factor x registers, from the write) has passed. A reply belongs to one
// request: the frames of replies owed to earlier requests are counted and
// dropped wherever they come (ReplyCollector), and a request whose reply could
// be taken for one still owed goes only once a short request of another head
// has settled what is owed (OwedReplies); when that one gets no answer, the
// request is not sent and fails. A request to the broadcast id goes as asked
// and waits out its deadline, as no slave answers it. Not re-entrant: a
// transaction asked for while another one waits on the same line is refused
// with InternalError.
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

    explicit ModbusRtuExchange(RtuLine& line);

    Outcome read(quint8 slaveId, quint16 address, quint16 count, const ModbusConstraints& constraints,
                 const WaitSlice& waitSlice);
    Outcome write(quint8 slaveId, quint16 address, const QVector<quint16>& values,
                  const ModbusConstraints& constraints, const WaitSlice& waitSlice);

private:
    using ReplyCheck = ModbusRtuFrame::ReplyCheck;

    ModbusTransport::VKModbusError exchange(const QByteArray& request, const ModbusConstraints& constraints,
                                            const WaitSlice& waitSlice, QByteArray& reply);
    // Sends the request that settles what request must wait for, and collects
    // until that is settled (Valid), a garbled reply came (BadCrc) or its
    // deadline has passed (NotAReply).
    ReplyCheck settle(const QByteArray& request, const ModbusConstraints& constraints, const WaitSlice& waitSlice);
    // Writes request and collects what comes until isOver() says so, given
    // what came for request, or its deadline has passed; NotAReply also when
    // it could not be written.
    ReplyCheck sendAndCollect(const QByteArray& request, int deadlineMs, const WaitSlice& waitSlice,
                              const std::function<bool(ReplyCheck)>& isOver, QByteArray& reply);

    RtuLine& line;
    bool transactionInProgress = false;
    OwedReplies owedReplies;
    ReplyCollector collector{owedReplies};
};

} // namespace Gripper
