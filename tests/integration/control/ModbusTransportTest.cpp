/*
 * Exercises the custom Modbus transport against a simulated bus. Each readRegisters or
 * writeRegisters call is one transaction that emits errorOccurred once with its outcome, NoError
 * included, so the spy also counts transactions. The tests check that a reply is matched only to
 * the request that asked for it. Late, split, trickled or leftover reply bytes must be assembled
 * or dropped, each simulator fault must map to an error code while the port stays open, and only a
 * vanished bus may close it. Parametrised suites hand the harder orders of late and lost replies
 * to helper functions.
 */
#include "BroadcastWrites.h"
#include "LateGripperReads.h"
#include "SimulatedBus.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <vector>

using namespace Gripper;

namespace {

// The three words slave 9 answers for a read of registers 500 to 502; every read of 500 with count
// 3 expects exactly these.
const QVector<quint16> firmwareRegisters = {0x4B41, 0x3701, 0x060F};

class ModbusTransportTest : public SimulatedBus
{
protected:
    // Records every emission of errorOccurred; since each transaction signals once, its count is
    // the number of transactions finished.
    QSignalSpy errors{modbus.get(), &VKModbusAbstract::errorOccurred};

    VKModbusAbstract::VKModbusError lastSignalledError() const
    {
        // Needs at least one emission, which is why callers check the count before using it.
        return errors.last().first().value<VKModbusAbstract::VKModbusError>();
    }
};

TEST_F(ModbusTransportTest, ReadsAndWritesRegistersWithOneSignalPerTransaction)
{
    EXPECT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters);
    // A successful read still signals, with NoError.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(lastSignalledError(), VKModbusAbstract::NoError);

    EXPECT_TRUE(modbus->writeRegisters(9, 1000, {0x0900, 0x0080, 0xFF00}));
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(lastSignalledError(), VKModbusAbstract::NoError);
    EXPECT_EQ(simulator.registerValue(9, 1001), 0x0080);
    // Both request frames, in order and nothing more, so neither call put extra traffic on the
    // bus.
    EXPECT_EQ(simulator.receivedFrames(),
              (QStringList{"090301f40003448d", "091003e800030609000080ff0033b1"}));
}

TEST_F(ModbusTransportTest, ReadOfCountZeroSucceedsWithNoValues)
{
    // A count of zero still sends one request and succeeds with an empty result, so an empty
    // result alone does not mean failure.
    EXPECT_TRUE(modbus->readRegisters(9, 2000, 0).isEmpty());
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NoError);
    EXPECT_EQ(simulator.requestCount(9), 1);
}

TEST_F(ModbusTransportTest, ClosedPortReportsNotConnectedAndSendsNothing)
{
    // With the port closed, both calls fail with NotConnectedError without sending, yet each still
    // signals once, giving a count of 2.
    modbus->disconnectFromDevice();
    EXPECT_TRUE(modbus->readRegisters(9, 500, 3).isEmpty());
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NotConnectedError);
    EXPECT_FALSE(modbus->writeRegisters(9, 1000, {0}));
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(lastSignalledError(), VKModbusAbstract::NotConnectedError);
    EXPECT_EQ(simulator.requestCount(9), 0);
}

TEST_F(ModbusTransportTest, RepliesAreTakenAsSoonAsTheyAreIn)
{
    // Alternating requests, so that a reply taken for the wrong request shows.
    const QVector<quint16> productionYear = {2024};
    // Wall time of each read in microseconds, from nanoseconds divided by 1000.
    std::vector<qint64> microseconds;
    for (int read = 0; read < 40; ++read) {
        const bool firmware = read % 2 == 0;
        QElapsedTimer clock;
        clock.start();
        // Even reads ask for three words at 500, odd reads for one word at 514, so the expected
        // values differ at every step.
        const QVector<quint16> values = firmware ? modbus->readRegisters(9, 500, 3) : modbus->readRegisters(9, 514, 1);
        microseconds.push_back(clock.nsecsElapsed() / 1000);
        ASSERT_EQ(values, firmware ? firmwareRegisters : productionYear) << "read " << read;
    }
    // A wait that noticed the reply only at the end of its 10 ms slice would
    // take at least that long for every read, however quiet the machine. The
    // fastest read is looked at: a loaded machine slows reads down (most of
    // them, under sanitizer runs in parallel), never below that floor.
    EXPECT_LT(*std::min_element(microseconds.begin(), microseconds.end()), 8000);
}

TEST_F(ModbusTransportTest, ReplyTrickledByteByByteIsAssembled)
{
    // The trickle fault delivers the reply in pieces; the read reply and the write echo must both
    // still be assembled.
    simulator.setFault(9, QStringLiteral("trickle 5"));
    EXPECT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters);
    EXPECT_TRUE(modbus->writeRegisters(9, 1000, {0, 0, 0}));
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NoError);
}

TEST_F(ModbusTransportTest, TransactionAskedForDuringAnotherOnesWaitIsRefused)
{
    // A 50 ms reply delay keeps the first read waiting long enough for the queued timer to fire
    // inside its wait.
    simulator.setDelay(9, 50);
    QVector<quint16> nestedRead = {1};
    bool nestedWrite = true;
    QList<VKModbusAbstract::VKModbusError> nestedErrors;
    QObject handler;
    // The wait for the first reply runs this, as it would run a client's command.
    QTimer::singleShot(0, &handler, [&] {
        nestedRead = modbus->readRegisters(9, 514, 1);
        nestedErrors << modbus->error();
        nestedWrite = modbus->writeRegisters(9, 1000, {0});
        nestedErrors << modbus->error();
    });
    EXPECT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters);
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NoError);
    // Both nested calls are refused with InternalError, and the outer read is unaffected.
    EXPECT_TRUE(nestedRead.isEmpty());
    EXPECT_FALSE(nestedWrite);
    EXPECT_EQ(nestedErrors, (QList{VKModbusAbstract::InternalError, VKModbusAbstract::InternalError}));
    // Three signals: one for the outer read and one for each refused call.
    EXPECT_EQ(errors.count(), 3);
    // Only the outer request reached the bus.
    EXPECT_EQ(simulator.receivedFrames(), QStringList{"090301f40003448d"});
}

TEST_F(ModbusTransportTest, LateReplyIsDroppedByTheNextTransaction)
{
    // A 200 ms delay outlasts the transport's deadline, so this read times out while its reply is
    // still on its way.
    simulator.setDelay(9, 200);
    EXPECT_TRUE(modbus->readRegisters(9, 2000, 3).isEmpty());
    EXPECT_EQ(modbus->error(), VKModbusAbstract::TimeoutError);
    // Waits until the simulator has sent the late reply, so the stale bytes are already there when
    // the next read starts.
    ASSERT_TRUE(eventually([this] { return simulator.replyCount() == 1; }));
    simulator.setDelay(9, 0);
    // The stale reply has the same slave id, function and length as this one's.
    EXPECT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters);
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NoError);
}

// Same one-slave fixture, with one late-reply case for each instance; the checks live in
// readInTurnFromALateGripper.
class LateReplyTest : public ModbusTransportTest, public testing::WithParamInterface<LateReplyCase>
{
};

TEST_P(LateReplyTest, NoReadTakesAnotherOnesReply)
{
    readInTurnFromALateGripper(*modbus, simulator, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Delays, LateReplyTest, testing::ValuesIn(lateReplyCases), lateReplyCaseName);

// Reuses the late-delay cases with two slaves on the bus, 9 and 2.
class LateStepOrderTest : public SimulatedBus, public testing::WithParamInterface<LateReplyCase>
{
protected:
    LateStepOrderTest() : SimulatedBus({9, 2}) {}
};

TEST_P(LateStepOrderTest, NoReadReturnsAnotherOnesRegisters)
{
    runOrdersOfLateSteps(*modbus, simulator, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Orders, LateStepOrderTest, testing::ValuesIn(lateDelays), lateReplyCaseName);

class FateOrderTest : public SimulatedBus, public testing::WithParamInterface<FateOrder>
{
protected:
    FateOrderTest() : SimulatedBus({9, 2}) {}
};

TEST_P(FateOrderTest, NoReadReturnsAnotherOnesRegisters)
{
    runFateOrder(*modbus, simulator, GetParam());
}

// Each order comes from lostAndLateReplyOrders() and is named by fateOrderName.
INSTANTIATE_TEST_SUITE_P(Orders, FateOrderTest, testing::ValuesIn(lostAndLateReplyOrders()), fateOrderName);

class SeededFaultsTest : public SimulatedBus
{
protected:
    SeededFaultsTest() : SimulatedBus({9, 2, 3, 4}) {}
};

TEST_F(SeededFaultsTest, NoReadReturnsWhatItsRegistersCannotHold)
{
    // Four slaves on the bus; the fault sequence and its checks come from runSeededFaults.
    runSeededFaults(*modbus, simulator, 1);
}

class BroadcastTest : public SimulatedBus
{
protected:
    BroadcastTest() : SimulatedBus({9, 2}) {}
};

TEST_F(BroadcastTest, EachBroadcastWriteGoesOutAsAskedAndNothingElseDoes)
{
    broadcastThenUseGripper9(*modbus, simulator);
}

TEST_F(ModbusTransportTest, LateEchoOfAWriteIsNotTakenForAnotherWrites)
{
    // Same slave, function and length; only the echoed address tells the two apart.
    simulator.setDelay(9, 200);
    // With the delay still in place, both writes time out; the second must not take the first's
    // late echo, which names address 1000 rather than 1010, as its own.
    EXPECT_FALSE(modbus->writeRegisters(9, 1000, {1, 2}));
    EXPECT_FALSE(modbus->writeRegisters(9, 1010, {3, 4}));
    EXPECT_EQ(modbus->error(), VKModbusAbstract::TimeoutError);
}

TEST_F(ModbusTransportTest, RestOfAnUnfinishedReplyIsNotTakenForTheNextOne)
{
    // The first four bytes in time, the rest after the deadline, before the next reply.
    simulator.setFault(9, QStringLiteral("split 4 140"));
    EXPECT_TRUE(modbus->readRegisters(9, 500, 2).isEmpty());
    EXPECT_EQ(modbus->error(), VKModbusAbstract::TimeoutError);
    simulator.setFault(9, QStringLiteral("none"));
    // The 40 ms delay lets the tail of the unfinished reply arrive first, and the transport must
    // discard it rather than put it in front of this reply.
    simulator.setDelay(9, 40);
    EXPECT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters);
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NoError);
}

TEST_F(ModbusTransportTest, FaultyReplyDoesNotCloseThePort)
{
    // A bad CRC fails only that read; the next one on the same open port succeeds.
    simulator.setFault(9, QStringLiteral("badcrc"));
    EXPECT_TRUE(modbus->readRegisters(9, 500, 3).isEmpty());
    simulator.setFault(9, QStringLiteral("none"));
    EXPECT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters);
}

// One fault case: its test name, the fault string given to the simulator, and the error both calls
// must end with.
struct FaultRow
{
    const char* name;
    const char* fault;
    VKModbusAbstract::VKModbusError expected;
};

class ModbusFaultTest : public ModbusTransportTest, public testing::WithParamInterface<FaultRow>
{
};

TEST_P(ModbusFaultTest, ReadAndWriteFailWithTheirError)
{
    simulator.setFault(9, QString::fromLatin1(GetParam().fault));
    EXPECT_TRUE(modbus->readRegisters(9, 500, 3).isEmpty());
    EXPECT_EQ(modbus->error(), GetParam().expected);
    EXPECT_FALSE(modbus->writeRegisters(9, 1000, {0, 0, 0}));
    EXPECT_EQ(modbus->error(), GetParam().expected);
    // Exactly one signal per failed call.
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(lastSignalledError(), GetParam().expected);
    // No fault in this table closes the port.
    EXPECT_TRUE(modbus->isConnected());
}

std::string faultRowName(const testing::TestParamInfo<FaultRow>& info)
{
    return info.param.name;
}

// Short replies, a wrong slave id, a wrong function code and exception replies all end as
// TimeoutError; only a bad CRC gets an error of its own.
INSTANTIATE_TEST_SUITE_P(Faults, ModbusFaultTest,
                         testing::Values(FaultRow{"NoReply", "mute", VKModbusAbstract::TimeoutError},
                                         FaultRow{"ShortReply", "short", VKModbusAbstract::TimeoutError},
                                         FaultRow{"WrongSlaveId", "wrongid", VKModbusAbstract::TimeoutError},
                                         FaultRow{"WrongFunctionCode", "wrongfc", VKModbusAbstract::TimeoutError},
                                         FaultRow{"ExceptionReply", "exception 2", VKModbusAbstract::TimeoutError},
                                         FaultRow{"BadCrc", "badcrc", VKModbusAbstract::BadCrcError}),
                         faultRowName);

class ModbusDeadlineTest : public ModbusFaultTest
{
};

TEST_P(ModbusDeadlineTest, MissingOrUnfinishedReplyTimesOutAtTheDeadline)
{
    simulator.setFault(9, QString::fromLatin1(GetParam().fault));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(modbus->readRegisters(9, 500, 3).isEmpty());
    // 100 ms + 3 x 10 ms, ended by a poll slice of at most 10 ms.
    EXPECT_GE(clock.elapsed(), 130);
    EXPECT_LT(clock.elapsed(), 250);
    EXPECT_EQ(modbus->error(), GetParam().expected);
    // The error string is the name TimeoutError itself.
    EXPECT_EQ(modbus->errorString(), QStringLiteral("TimeoutError"));
    EXPECT_TRUE(modbus->isConnected());
}

// No reply at all, and one whose bytes keep coming in until after the deadline.
INSTANTIATE_TEST_SUITE_P(Faults, ModbusDeadlineTest,
                         testing::Values(FaultRow{"NoReply", "mute", VKModbusAbstract::TimeoutError},
                                         FaultRow{"UnfinishedReply", "trickle 20", VKModbusAbstract::TimeoutError}),
                         faultRowName);

TEST_F(ModbusTransportTest, ReplySplitAtEveryOffsetIsAssembled)
{
    // A reply to a three-register read is 11 bytes (id, function, byte count, six data bytes, two
    // CRC bytes), so split points 1 to 10 cover every boundary inside it.
    for (int offset = 1; offset < 11; ++offset) {
        simulator.setFault(9, QStringLiteral("split %1 30").arg(offset));
        EXPECT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters) << "read split at " << offset;
    }
    // A write reply is 8 bytes (id, function, address, count, CRC), so split points 1 to 7 cover
    // it.
    for (int offset = 1; offset < 8; ++offset) {
        simulator.setFault(9, QStringLiteral("split %1 30").arg(offset));
        EXPECT_TRUE(modbus->writeRegisters(9, 1000, {0, 0, 0})) << "write reply split at " << offset;
    }
}

TEST_F(ModbusTransportTest, VanishedBusClosesThePort)
{
    ASSERT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters);
    // After vanish the simulated device is gone, while the transport has not yet closed its port.
    simulator.vanish();
    // The port learns of the hang-up at its next read or write at the latest.
    for (int transaction = 0; transaction < 3 && modbus->error() != VKModbusAbstract::NotConnectedError;
         ++transaction)
        EXPECT_TRUE(modbus->readRegisters(9, 500, 3).isEmpty());
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NotConnectedError);
    EXPECT_FALSE(modbus->isConnected());

    simulator.reappear();
    // Once the device is back, an explicit connect reopens the transport, and reads work as
    // before.
    ASSERT_TRUE(modbus->connectToDevice());
    EXPECT_EQ(modbus->readRegisters(9, 500, 3), firmwareRegisters);
}

} // namespace
