#include "SimulatedRtuBus.h"
#include "modbus/ModbusRtuExchange.h"
#include "modbus/ModbusRtuFrame.h"

#include <QVector>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using Gripper::ModbusConstraints;
using Gripper::ModbusRtuExchange;
using Gripper::ModbusTransport;
namespace Frame = Gripper::ModbusRtuFrame;

namespace {

// The timing of a simulated port: a read of two registers has 120 ms.
const ModbusConstraints constraints(100, 10, 2);
constexpr quint8 garbageId = 4;

// Frames as hexadecimal text, to show which differ.
std::vector<std::string> hexOf(const std::vector<QByteArray>& frames)
{
    std::vector<std::string> texts;
    for (const QByteArray& frame : frames)
        texts.push_back(frame.toHex().toStdString());
    return texts;
}

class ExchangeOnSimulatedBus
{
public:
    explicit ExchangeOnSimulatedBus(unsigned seed) : bus(seed, constraints) {}

    ModbusRtuExchange::Outcome read(quint8 slaveId, quint16 address, quint16 count)
    {
        return exchange.read(slaveId, address, count, constraints, [this] { return bus.waitSlice(); });
    }

    ModbusRtuExchange::Outcome write(quint8 slaveId, quint16 address, const QVector<quint16>& values)
    {
        return exchange.write(slaveId, address, values, constraints, [this] { return bus.waitSlice(); });
    }

    // A transaction that succeeded: its request was the last one sent, its
    // slave heard it, and a read returns what the slave read for it.
    void expectOwnOutcome(const ModbusRtuExchange::Outcome& outcome, const QByteArray& request,
                          const std::string& where) const
    {
        ASSERT_FALSE(bus.requests().empty()) << where;
        const SimulatedRtuBus::Handled& last = bus.requests().back();
        EXPECT_EQ(last.request.toHex(), request.toHex()) << where;
        EXPECT_TRUE(last.heard) << where;
        EXPECT_EQ(outcome.values, last.values) << where;
    }

    // A write to the broadcast id, which no slave answers: it goes as asked,
    // with nothing before it, and fails at its deadline.
    void expectBroadcastToGoAsAsked(quint16 address, const QVector<quint16>& values, const std::string& where)
    {
        const size_t sentBefore = bus.requests().size();
        const qint64 startMs = bus.nowMs();
        EXPECT_EQ(write(Frame::broadcastId, address, values).error, ModbusTransport::TimeoutError) << where;
        EXPECT_EQ(hexOf(sentSince(sentBefore)), hexOf({Frame::writeRequest(Frame::broadcastId, address, values)}))
            << where;
        EXPECT_LT(bus.nowMs() - startMs, constraints.deadlineFor(values.size()) + 11) << where;
    }

    // The requests sent since the first'th.
    std::vector<QByteArray> sentSince(size_t first) const
    {
        std::vector<QByteArray> sent;
        for (size_t index = first; index < bus.requests().size(); ++index)
            sent.push_back(bus.requests()[index].request);
        return sent;
    }

    SimulatedRtuBus bus;
    ModbusRtuExchange exchange{bus};
};

SimulatedRtuBus::Faults faultsOf(double unheard, double late, double lost, double split, double badCrc)
{
    return {unheard, late, lost, split, badCrc, false};
}

// Reads and writes of one to four registers at a few addresses of slaves 9,
// 2 and 3 and of one that answers garbage, and writes to the broadcast id,
// in an order drawn from the seed, while the slaves fail as drawn: 9 falls
// silent for a while, 3 answers in time. Whatever comes late, in parts,
// garbled or not at all, no transaction takes another's reply; a broadcast,
// which no slave answers, goes as asked and fails at its deadline, and
// nothing else goes to the broadcast id; a request to 3, which owes nothing,
// goes at once and is answered, broadcasts or not; and once the slaves answer
// in time again, each is read at the first attempt.
TEST(ModbusRtuExchangeModelTest, NoTransactionTakesAnothersReplyInSeededOrdersOfFaults)
{
    const quint8 slaveIds[] = {9, 2, 3, garbageId};
    const quint8 alwaysInTime = 3;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        ExchangeOnSimulatedBus line(seed);
        std::mt19937 pick(seed);
        const auto below = [&pick](int bound) { return static_cast<int>(pick() % static_cast<unsigned>(bound)); };
        line.bus.setFaults(9, faultsOf(0.05, 0.15, 0.1, 0.1, 0.05));
        line.bus.setFaults(2, faultsOf(0.1, 0.2, 0.15, 0.1, 0.05));
        line.bus.setFaults(3, {});
        line.bus.setFaults(garbageId, {0, 0, 0, 0, 0, true});
        quint16 nextValue = 1;
        int succeeded = 0;
        for (int step = 0; step < 300; ++step) {
            if (step == 100)
                line.bus.setFaults(9, faultsOf(1, 0, 0, 0, 0));
            if (step == 180)
                line.bus.setFaults(9, faultsOf(0.05, 0.15, 0.1, 0.1, 0.05));
            const quint8 slaveId = slaveIds[below(4)];
            const auto address = static_cast<quint16>(500 + below(8));
            const auto count = static_cast<quint16>(1 + below(4));
            const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            if (below(8) == 0)
                line.expectBroadcastToGoAsAsked(address, QVector<quint16>(count, nextValue++), where);
            const size_t sentBefore = line.bus.requests().size();
            ModbusRtuExchange::Outcome outcome{};
            QByteArray request;
            if (below(4) == 0) {
                const QVector<quint16> values(count, nextValue++);
                outcome = line.write(slaveId, address, values);
                request = Frame::writeRequest(slaveId, address, values);
            } else {
                outcome = line.read(slaveId, address, count);
                request = Frame::readRequest(slaveId, address, count);
            }
            ASSERT_TRUE(outcome.error == ModbusTransport::NoError || outcome.error == ModbusTransport::TimeoutError
                        || outcome.error == ModbusTransport::BadCrcError)
                << where;
            if (outcome.error == ModbusTransport::NoError) {
                line.expectOwnOutcome(outcome, request, where);
                ++succeeded;
            }
            const std::vector<QByteArray> sent = line.sentSince(sentBefore);
            for (const QByteArray& frame : sent)
                EXPECT_FALSE(Frame::isBroadcast(frame)) << where << ": " << frame.toHex().data();
            if (slaveId == alwaysInTime) {
                EXPECT_EQ(hexOf(sent), hexOf({request})) << where;
                EXPECT_EQ(outcome.error, ModbusTransport::NoError) << where;
            }
        }
        EXPECT_GT(succeeded, 100) << "seed " << seed;
        for (const quint8 slaveId : {9, 2})
            line.bus.setFaults(slaveId, {});
        line.bus.settleDown();
        for (const quint8 slaveId : {9, 2, 3}) {
            const ModbusRtuExchange::Outcome outcome = line.read(slaveId, 600, 2);
            ASSERT_EQ(outcome.error, ModbusTransport::NoError) << "seed " << seed << ", slave " << int(slaveId);
            line.expectOwnOutcome(outcome, Frame::readRequest(slaveId, 600, 2), "healed");
        }
    }
}

TEST(ModbusRtuExchangeModelTest, ALostReplyCostsItsDeadlineAndOneShortExchange)
{
    ExchangeOnSimulatedBus line(1);
    line.bus.setFaults(9, faultsOf(0, 0, 1, 0, 0));
    qint64 startMs = line.bus.nowMs();
    EXPECT_EQ(line.read(9, 600, 2).error, ModbusTransport::TimeoutError);
    EXPECT_GE(line.bus.nowMs() - startMs, 120);
    EXPECT_LT(line.bus.nowMs() - startMs, 131);

    // The next read of the same head goes once a read of one register has
    // come back, and the one after it at once.
    line.bus.setFaults(9, {});
    startMs = line.bus.nowMs();
    const ModbusRtuExchange::Outcome outcome = line.read(9, 602, 2);
    ASSERT_EQ(outcome.error, ModbusTransport::NoError);
    line.expectOwnOutcome(outcome, Frame::readRequest(9, 602, 2), "after the lost reply");
    EXPECT_LT(line.bus.nowMs() - startMs, 20);
    ASSERT_EQ(line.bus.requests().size(), 3u);
    EXPECT_EQ(line.bus.requests()[1].request, Frame::readRequest(9, 602, 1));
    EXPECT_EQ(line.read(9, 604, 2).error, ModbusTransport::NoError);
    EXPECT_EQ(line.bus.requests().size(), 4u);
}

TEST(ModbusRtuExchangeModelTest, ASilentSlaveHearsOnlySettleRequestsUntilItAnswersOne)
{
    ExchangeOnSimulatedBus line(1);
    line.bus.setFaults(9, faultsOf(1, 0, 0, 0, 0));
    for (int read = 0; read < 20; ++read) {
        const qint64 startMs = line.bus.nowMs();
        EXPECT_EQ(line.read(9, 2000, 3).error, ModbusTransport::TimeoutError);
        // A settle request of one register has 110 ms.
        EXPECT_LT(line.bus.nowMs() - startMs, read == 0 ? 141 : 121);
    }
    ASSERT_EQ(line.bus.requests().size(), 20u);
    for (size_t request = 1; request < line.bus.requests().size(); ++request)
        EXPECT_EQ(line.bus.requests()[request].request, Frame::readRequest(9, 2000, 1));

    line.bus.setFaults(9, {});
    EXPECT_EQ(line.read(9, 2000, 3).error, ModbusTransport::NoError);
    EXPECT_EQ(line.bus.requests().size(), 22u);
}

// A device that answers at the broadcast id all the same: its reply in time
// is taken as any slave's, and one that comes later than that is owed no
// longer, so that the next request to that id goes as asked.
TEST(ModbusRtuExchangeModelTest, AReplyAtTheBroadcastIdIsTakenInTimeAndOwedNoLongerAfterwards)
{
    ExchangeOnSimulatedBus line(1);
    line.bus.setFaults(Frame::broadcastId, {});
    EXPECT_EQ(line.write(Frame::broadcastId, 1000, {7}).error, ModbusTransport::NoError);
    const ModbusRtuExchange::Outcome outcome = line.read(Frame::broadcastId, 1000, 1);
    ASSERT_EQ(outcome.error, ModbusTransport::NoError);
    line.expectOwnOutcome(outcome, Frame::readRequest(Frame::broadcastId, 1000, 1), "in time");
    EXPECT_EQ(outcome.values, QVector<quint16>{7});

    line.bus.setFaults(Frame::broadcastId, faultsOf(0, 1, 0, 0, 0));
    ASSERT_EQ(line.read(Frame::broadcastId, 1000, 1).error, ModbusTransport::TimeoutError);
    line.bus.setFaults(Frame::broadcastId, {});
    const size_t sentBefore = line.bus.requests().size();
    line.read(Frame::broadcastId, 1000, 1);
    EXPECT_EQ(hexOf(line.sentSince(sentBefore)), hexOf({Frame::readRequest(Frame::broadcastId, 1000, 1)}));
}

} // namespace
