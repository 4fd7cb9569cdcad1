/*
 * send finds the slave by the frame's first byte, handle draws the request's fate, replyTo applies
 * writes and builds the reply, and schedule queues its bytes in outgoing, sorted by due time. The
 * clock moves only in waitSlice and settleDown, and receive hands over every piece whose time has
 * come.
 */
#include "SimulatedRtuBus.h"

#include "modbus/ModbusRtuFrame.h"

#include <algorithm>
#include <utility>

namespace Frame = Gripper::ModbusRtuFrame;

namespace {

// The time a reply takes on the line, at most.
constexpr int lineMs = 3;

// Reads a big-endian word, the order Modbus frames carry registers in.
quint16 wordAt(const QByteArray& frame, int index)
{
    return static_cast<quint16>(static_cast<quint8>(frame.at(index)) << 8 | static_cast<quint8>(frame.at(index + 1)));
}

void appendWord(QByteArray& frame, quint16 word)
{
    frame.append(static_cast<char>(word >> 8));
    frame.append(static_cast<char>(word & 0xFF));
}

} // namespace

SimulatedRtuBus::SimulatedRtuBus(unsigned seed, const Gripper::ModbusConstraints& constraints)
    : random(seed), constraints(constraints)
{
}

// operator[] creates the slave, so only ids given faults here ever answer.
void SimulatedRtuBus::setFaults(quint8 slaveId, const Faults& faults)
{
    slaves[slaveId].faults = faults;
}

// Moves the clock to the earliest due piece, at most 10 ms and at least 1 ms on: at 20 with a
// piece due at 23 it goes to 23, with none to 30, and with one overdue at 15 to 21.
bool SimulatedRtuBus::waitSlice()
{
    qint64 next = now + 10;
    for (const Piece& piece : outgoing)
        next = std::min(next, piece.dueMs);
    now = std::max(now + 1, next);
    return true;
}

void SimulatedRtuBus::settleDown()
{
    for (const Piece& piece : outgoing)
        now = std::max(now, piece.dueMs);
    deliverDue();
}

const std::vector<SimulatedRtuBus::Handled>& SimulatedRtuBus::requests() const
{
    return handled;
}

bool SimulatedRtuBus::isOpen() const
{
    return true;
}

// A frame to an id with no slave, broadcasts included, is recorded as unheard.
bool SimulatedRtuBus::send(const QByteArray& frame, int)
{
    const auto slave = slaves.find(static_cast<quint8>(frame.at(0)));
    if (slave != slaves.end()) {
        handled.push_back(handle(slave->second, frame));
        return true;
    }
    if (Frame::isBroadcast(frame))
        carryOutBroadcast(frame);
    handled.push_back(Handled{frame, false, {}});
    return true;
}

QByteArray SimulatedRtuBus::receive()
{
    deliverDue();
    return std::exchange(arrived, QByteArray());
}

QByteArray SimulatedRtuBus::receiveAll()
{
    return receive();
}

qint64 SimulatedRtuBus::nowMs() const
{
    return now;
}

SimulatedRtuBus::Handled SimulatedRtuBus::handle(Slave& slave, const QByteArray& request)
{
    Handled result{request, false, {}};
    const Faults& faults = slave.faults;
    const double fate = draw();
    if (!faults.garbage && fate < faults.unheard)
        return result;
    result.heard = true;
    QByteArray reply = replyTo(request, result, slave);
    if (faults.garbage) {
        reply.clear();
        for (int count = 1 + static_cast<int>(draw() * 12); count > 0; --count)
            reply.append(static_cast<char>(random() & 0xFF));
    }
    const double deadlineMs = constraints.deadlineFor(Frame::registersOf(request));
    double bound = faults.unheard + faults.late;
    if (fate >= faults.unheard && fate < bound && !faults.garbage) {
        // Through schedule's max, the raised lastDueMs delays this reply and every later one of
        // the slave.
        slave.lastDueMs = std::max(slave.lastDueMs, now + static_cast<qint64>(draw() * 5 * deadlineMs));
    } else if (!faults.garbage && fate < (bound += faults.lost)) {
        return result;
    } else if (!faults.garbage && fate < (bound += faults.split)) {
        // offset lies in 1..size-1, so both parts keep at least one byte.
        const int offset = 1 + static_cast<int>(draw() * (reply.size() - 1));
        schedule(slave, reply.left(offset));
        slave.lastDueMs += static_cast<qint64>(draw() * 2 * deadlineMs);
        reply = reply.mid(offset);
    } else if (!faults.garbage && fate < (bound += faults.badCrc)) {
        reply[reply.size() - 1] = static_cast<char>(reply.at(reply.size() - 1) ^ 0xFF);
    }
    schedule(slave, reply);
    return result;
}

void SimulatedRtuBus::carryOutBroadcast(const QByteArray& request)
{
    for (auto& entry : slaves) {
        Slave& slave = entry.second;
        Handled carriedOut;
        // A hearing slave's reply is built and dropped, so only its register writes remain.
        if (draw() >= slave.faults.unheard)
            replyTo(request, carriedOut, slave);
    }
}

QByteArray SimulatedRtuBus::replyTo(const QByteArray& request, Handled& result, Slave& slave)
{
    const quint8 slaveId = static_cast<quint8>(request.at(0));
    const quint16 address = Frame::addressOf(request);
    const quint16 count = Frame::registersOf(request);
    QByteArray reply = request.left(2);
    if (static_cast<quint8>(request.at(1)) == Frame::writeMultipleRegisters) {
        for (quint16 offset = 0; offset < count; ++offset)
            slave.registers[static_cast<quint16>(address + offset)] = wordAt(request, 7 + 2 * offset);
        reply = request.left(6);
    } else {
        reply.append(static_cast<char>(2 * count));
        for (quint16 offset = 0; offset < count; ++offset) {
            const auto registerAddress = static_cast<quint16>(address + offset);
            const auto written = slave.registers.find(registerAddress);
            const quint16 value = written != slave.registers.end()
                                      ? written->second
                                      : static_cast<quint16>(slaveId << 12 | (registerAddress & 0x0FFF));
            result.values.append(value);
            appendWord(reply, value);
        }
    }
    Frame::addCRC(reply);
    return reply;
}

void SimulatedRtuBus::schedule(Slave& slave, const QByteArray& bytes)
{
    // draw() stays below 1, so the delay is 1 to 3 ms; the slave's lastDueMs keeps its pieces in
    // order.
    const qint64 dueMs = std::max(now + 1 + static_cast<qint64>(draw() * lineMs), slave.lastDueMs);
    slave.lastDueMs = dueMs;
    // upper_bound places the piece after those due at the same time, so equal times keep their
    // scheduling order.
    const auto later = std::upper_bound(outgoing.begin(), outgoing.end(), dueMs,
                                        [](qint64 due, const Piece& piece) { return due < piece.dueMs; });
    outgoing.insert(later, Piece{dueMs, bytes});
}

double SimulatedRtuBus::draw()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

void SimulatedRtuBus::deliverDue()
{
    // outgoing is sorted by dueMs, so each piece before the first one not yet due has come.
    const auto due = std::find_if(outgoing.begin(), outgoing.end(), [this](const Piece& piece) { return piece.dueMs > now; });
    for (auto piece = outgoing.begin(); piece != due; ++piece)
        arrived += piece->bytes;
    outgoing.erase(outgoing.begin(), due);
}
