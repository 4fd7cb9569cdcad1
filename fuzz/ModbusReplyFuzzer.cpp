// Feeds arbitrary bytes to a Modbus RTU master's reply collector the way a
// line delivers them, between requests that the input chooses and that go
// out as the master sends them: a request whose reply head is owed gives way
// to its settle request. Each pair of input bytes is an operation and its
// argument: send a request (to the broadcast id or slave 1, 2 or 9, a read
// or a write of 1 to 4 registers) once the transaction before it is over, end
// the transaction, or let as many of the next bytes come in a chunk. Checks
// that a reply taken is a whole frame of the awaited head with a valid CRC,
// that no request is given two replies, that a settle request's reply settles
// what it was sent for, and that a request to the broadcast id, which no
// slave answers, never waits for a settle request.
#include "modbus/ModbusRtuFrame.h"
#include "modbus/OwedReplies.h"
#include "modbus/ReplyCollector.h"

#include <QByteArray>
#include <QVector>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace Frame = Gripper::ModbusRtuFrame;

namespace {

QByteArray requestOf(uint8_t choice)
{
    const quint8 slaveIds[] = {Frame::broadcastId, 1, 2, 9};
    const quint8 slaveId = slaveIds[choice % 4];
    const auto count = static_cast<quint16>(1 + (choice >> 2) % 4);
    const auto address = static_cast<quint16>(500 + (choice >> 4) % 4);
    return choice & 0x40 ? Frame::writeRequest(slaveId, address, QVector<quint16>(count, 0))
                         : Frame::readRequest(slaveId, address, count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Gripper::OwedReplies owed;
    Gripper::ReplyCollector collector(owed);
    // The request awaiting its reply, and the one that its settle request clears the way for.
    QByteArray awaited;
    QByteArray blocked;
    bool answered = false;
    for (size_t index = 0; index + 1 < size; index += 2) {
        const uint8_t operation = data[index];
        const uint8_t argument = data[index + 1];
        // A transaction is over when it is ended or the next one begins.
        if (operation % 3 != 2 && !awaited.isEmpty()) {
            owed.ended(awaited);
            awaited.clear();
        }
        if (operation % 3 == 0) {
            awaited = requestOf(argument);
            blocked.clear();
            if (owed.mustSettle(awaited)) {
                if (Frame::isBroadcast(awaited))
                    std::abort();
                blocked = awaited;
                awaited = owed.settleRequest(blocked);
                if (Frame::replyHead(awaited) == Frame::replyHead(blocked))
                    std::abort();
            }
            owed.sent(awaited);
            answered = false;
            continue;
        }
        if (operation % 3 == 1)
            continue;
        const size_t length = std::min<size_t>(argument, size - index - 2);
        const QByteArray bytes(reinterpret_cast<const char*>(data + index + 2), static_cast<int>(length));
        index += length;
        const QByteArray awaitedHead = awaited.isEmpty() ? QByteArray() : Frame::replyHead(awaited);
        QByteArray reply;
        if (collector.add(bytes, awaitedHead, reply) != Frame::ReplyCheck::Valid)
            continue;
        if (!reply.startsWith(awaitedHead) || !Frame::verifyCRC(reply) || Frame::replyFrameLength(reply) != reply.size())
            std::abort();
        // A request goes only when no reply of its head is owed: it gets one reply at most.
        if (blocked.isEmpty() && answered)
            std::abort();
        // Once a settle request is answered, nothing owed before it can come.
        if (!blocked.isEmpty() && owed.mustSettle(blocked))
            std::abort();
        answered = true;
    }
    return 0;
}
