#include "BroadcastWrites.h"
#include "GripperSimulator.h"
#include "LateGripperReads.h"
#include "devices/VKModbusCustomProduction.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QVector<quint16> firmwareRegisters = {0x4B41, 0x3701, 0x060F};

// Counts the slices it sleeps.
class CountingStrategy : public SleepStrategy
{
public:
    void wait(QSerialPort& port, int ms) override
    {
        ++slices;
        SleepStrategy::wait(port, ms);
    }

    int slices = 0;
};

// Blocks on the port, which reports a TimeoutError when no byte comes.
class BlockingStrategy : public WaitForResponseStrategy
{
public:
    void wait(QSerialPort& port, int ms) override { port.waitForReadyRead(ms); }
};

class ToolModbusRtuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_TRUE(modbus.connectToDevice());
    }

    GripperSimulator simulator;
    CountingStrategy strategy;
    VKModbusCustom modbus{simulator.portPath(), strategy};
};

TEST_F(ToolModbusRtuTest, SpeaksTheDaemonsFramesAndWaitsWithItsStrategy)
{
    QSignalSpy errors(&modbus, &VKModbusAbstract::errorOccurred);
    EXPECT_EQ(modbus.readRegisters(9, 500, 3), firmwareRegisters);
    EXPECT_TRUE(modbus.writeRegisters(9, 1000, {0x0900, 0x0080, 0xFF00}));
    EXPECT_EQ(simulator.receivedFrames(), (QStringList{"090301f40003448d", "091003e800030609000080ff0033b1"}));
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.last().first().value<VKModbusAbstract::VKModbusError>(), VKModbusAbstract::NoError);
    EXPECT_GE(strategy.slices, 2);
}

TEST_F(ToolModbusRtuTest, FailuresKeepTheirErrorValues)
{
    const std::pair<const char*, VKModbusAbstract::VKModbusError> faults[] = {
        {"mute", VKModbusAbstract::TimeoutError}, {"badcrc", VKModbusAbstract::BadCrcError}};
    for (const auto& [fault, error] : faults) {
        simulator.setFault(9, QString::fromLatin1(fault));
        EXPECT_TRUE(modbus.readRegisters(9, 500, 3).isEmpty()) << fault;
        EXPECT_EQ(modbus.error(), error) << fault;
        EXPECT_FALSE(modbus.writeRegisters(9, 1000, {0})) << fault;
        EXPECT_EQ(modbus.error(), error) << fault;
    }
    modbus.disconnectFromDevice();
    EXPECT_FALSE(modbus.writeRegisters(9, 1000, {0}));
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NotConnectedError);
}

TEST(ToolModbusRtuStrategyTest, AnErrorOfThePortEndsTheWait)
{
    GripperSimulator simulator;
    BlockingStrategy strategy;
    VKModbusCustom modbus(simulator.portPath(), strategy);
    ASSERT_TRUE(modbus.connectToDevice());
    EXPECT_EQ(modbus.readRegisters(9, 500, 3), firmwareRegisters);

    simulator.setFault(9, QStringLiteral("mute"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(modbus.readRegisters(9, 500, 3).isEmpty());
    // The deadline is 100 ms + 3 x 10 ms; the first slice's time-out ends the wait.
    EXPECT_LT(clock.elapsed(), 80);
    EXPECT_EQ(modbus.error(), VKModbusAbstract::TimeoutError);
    EXPECT_TRUE(modbus.isConnected());
}

TEST(ToolModbusRtuNameTest, ATransportWithoutPortNameOpensOnceItHasOne)
{
    GripperSimulator simulator;
    VKModbusCustom modbus;
    EXPECT_TRUE(modbus.getPortName().isEmpty());
    EXPECT_FALSE(modbus.connectToDevice());
    modbus.setPortName(simulator.portPath());
    EXPECT_TRUE(modbus.connectToDevice());
    EXPECT_EQ(modbus.readRegisters(9, 500, 3), firmwareRegisters);
}

class ProductionTransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_FALSE(modbus.isConnected()) << "a new transport has no error to reconnect on";
        modbus.setBaudRate(QSerialPort::Baud115200);
        ASSERT_TRUE(modbus.connectToDevice());
    }

    // The speed the pseudo-terminal has: opening the port sets 115200, so a
    // speed set by the simulator stays until the port is opened again.
    int lineSpeed() { return simulator.command(QStringLiteral("baud")).toInt(); }

    GripperSimulator simulator;
    VKModbusCustomProduction modbus{simulator.portPath()};
};

TEST_F(ProductionTransportTest, AFailedTransactionReopensThePort)
{
    ASSERT_EQ(lineSpeed(), 115200);
    simulator.command(QStringLiteral("baud 9600"));
    EXPECT_EQ(modbus.readRegisters(9, 500, 3), firmwareRegisters);
    EXPECT_EQ(lineSpeed(), 9600);

    QSignalSpy errors(&modbus, &VKModbusAbstract::errorOccurred);
    simulator.setFault(9, QStringLiteral("mute"));
    EXPECT_TRUE(modbus.readRegisters(9, 500, 3).isEmpty());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().first().value<VKModbusAbstract::VKModbusError>(), VKModbusAbstract::TimeoutError);
    EXPECT_TRUE(modbus.isConnected());
    EXPECT_EQ(lineSpeed(), 115200);
    // The failed transaction is not repeated.
    EXPECT_EQ(simulator.requestCount(9), 2);
}

// Both serial transports of the tool, on grippers 9 and 2, with orders of
// late replies, or of lost, late, split and garbled ones.
template <class Transport, class Order>
class ToolLateReplyTest : public testing::TestWithParam<Order>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_TRUE(modbus.connectToDevice());
    }

    GripperSimulator simulator{{9, 2}};
    Transport modbus{simulator.portPath()};
};

using SerialTransportLateReplyTest = ToolLateReplyTest<VKModbusCustom, LateReplyCase>;
using ProductionTransportLateReplyTest = ToolLateReplyTest<VKModbusCustomProduction, LateReplyCase>;
using SerialTransportLateStepOrderTest = ToolLateReplyTest<VKModbusCustom, LateReplyCase>;
using ProductionTransportLateStepOrderTest = ToolLateReplyTest<VKModbusCustomProduction, LateReplyCase>;
using SerialTransportFateOrderTest = ToolLateReplyTest<VKModbusCustom, FateOrder>;
using ProductionTransportFateOrderTest = ToolLateReplyTest<VKModbusCustomProduction, FateOrder>;

TEST_P(SerialTransportLateReplyTest, NoReadTakesAnotherOnesReply)
{
    readInTurnFromALateGripper(modbus, simulator, GetParam());
}

TEST_P(ProductionTransportLateReplyTest, NoReadTakesAnotherOnesReply)
{
    readInTurnFromALateGripper(modbus, simulator, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Delays, SerialTransportLateReplyTest, testing::ValuesIn(lateReplyCases), lateReplyCaseName);
// The variant differs only in reopening the port after a failure: a gripper
// that stays just past the deadline or past three times it, and one that is
// well past it once.
INSTANTIATE_TEST_SUITE_P(Delays, ProductionTransportLateReplyTest,
                         testing::Values(lateReplyCases[0], lateReplyCases[3], lateReplyCases[6]), lateReplyCaseName);

TEST_P(SerialTransportLateStepOrderTest, NoReadReturnsAnotherOnesRegisters)
{
    runOrdersOfLateSteps(modbus, simulator, GetParam());
}

TEST_P(ProductionTransportLateStepOrderTest, NoReadReturnsAnotherOnesRegisters)
{
    runOrdersOfLateSteps(modbus, simulator, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Orders, SerialTransportLateStepOrderTest, testing::ValuesIn(lateDelays), lateReplyCaseName);
// The variant differs only in reopening the port after a failure: a late
// reply that comes as the next read of the same head goes out, and one four
// times the deadline late.
INSTANTIATE_TEST_SUITE_P(Orders, ProductionTransportLateStepOrderTest, testing::Values(lateDelays[1], lateDelays[2]),
                         lateReplyCaseName);

TEST_P(SerialTransportFateOrderTest, NoReadReturnsAnotherOnesRegisters)
{
    runFateOrder(modbus, simulator, GetParam());
}

TEST_P(ProductionTransportFateOrderTest, NoReadReturnsAnotherOnesRegisters)
{
    runFateOrder(modbus, simulator, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Orders, SerialTransportFateOrderTest, testing::ValuesIn(lostAndLateReplyOrders()),
                         fateOrderName);
// The variant differs only in reopening the port after a failure: the first
// orders of each kind.
INSTANTIATE_TEST_SUITE_P(Orders, ProductionTransportFateOrderTest,
                         testing::Values(lostAndLateReplyOrders()[2], lostAndLateReplyOrders()[6],
                                         lostAndLateReplyOrders()[7], lostAndLateReplyOrders()[14]),
                         fateOrderName);

// Both serial transports of the tool, on grippers 9, 2, 3 and 4.
template <class Transport>
class ToolBusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_TRUE(modbus.connectToDevice());
    }

    GripperSimulator simulator{{9, 2, 3, 4}};
    Transport modbus{simulator.portPath()};
};

using SerialTransportSeededFaultsTest = ToolBusTest<VKModbusCustom>;
using ProductionTransportSeededFaultsTest = ToolBusTest<VKModbusCustomProduction>;
using SerialTransportBroadcastTest = ToolBusTest<VKModbusCustom>;
using ProductionTransportBroadcastTest = ToolBusTest<VKModbusCustomProduction>;

TEST_F(SerialTransportSeededFaultsTest, NoReadReturnsWhatItsRegistersCannotHold)
{
    runSeededFaults(modbus, simulator, 2);
}

TEST_F(ProductionTransportSeededFaultsTest, NoReadReturnsWhatItsRegistersCannotHold)
{
    runSeededFaults(modbus, simulator, 3);
}

TEST_F(SerialTransportBroadcastTest, EachBroadcastWriteGoesOutAsAskedAndNothingElseDoes)
{
    broadcastThenUseGripper9(modbus, simulator);
}

// Each broadcast fails with a time-out, so the port is reopened after each.
TEST_F(ProductionTransportBroadcastTest, EachBroadcastWriteGoesOutAsAskedAndNothingElseDoes)
{
    broadcastThenUseGripper9(modbus, simulator);
}

} // namespace
