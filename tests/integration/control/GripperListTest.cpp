/*
 * Integration tests of the gripper list's thread loop against grippers simulated on a serial bus.
 * They cover discovery, the order of input reads, grippers that go silent or lose their port,
 * pausing, disconnection, rescans, slave id changes and forced reconnections. Most tests start the
 * list and wait in startAndFindAll until every simulated id is discovered and the state reads
 * RUNNING. They then drive the list from the main thread and check its queries, the frames and
 * register values seen by the simulator, and the captured log lines.
 */
#include "GripperListFixture.h"
#include "GripperNotFoundException.h"
#include "TimeoutException.h"

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

using namespace Gripper;

namespace {

class OneGripper : public ListOnSimulatedBus
{
protected:
    OneGripper() : ListOnSimulatedBus({9}) {}
};

class TwoGrippers : public ListOnSimulatedBus
{
protected:
    TwoGrippers() : ListOnSimulatedBus({2, 9}) {}
};

class ThreeGrippers : public ListOnSimulatedBus
{
protected:
    ThreeGrippers() : ListOnSimulatedBus({2, 3, 9}) {}

    // Input reads after the last frame of a discovery, which probes id 4 last.
    QList<int> inputReadsAfterDiscovery(int count)
    {
        // Frames are accumulated across polls because each receivedFrames call yields only what
        // arrived since the previous one; the map-change test calls it once just to drop older
        // frames.
        QStringList frames;
        eventually([&] {
            frames += simulator.receivedFrames();
            // Only reads after the latest probe frame count, so reads from before the most recent
            // discovery never enter the result; the wait ends once count such reads have arrived.
            return inputReads(frames.mid(lastProbe(frames) + 1)).size() >= count;
        });
        // The result of eventually is ignored: on a time-out the returned list is shorter than
        // count, and the caller's comparison fails instead.
        return inputReads(frames.mid(lastProbe(frames) + 1)).mid(0, count);
    }

    static int lastProbe(const QStringList& frames)
    {
        // Searches backwards so the index is that of the latest probe; with no probe at all it
        // returns -1, and mid(-1 + 1) then keeps every frame.
        for (int i = frames.size() - 1; i >= 0; --i) {
            if (frames[i].startsWith(QLatin1String("04")))
                return i;
        }
        return -1;
    }
};

TEST_F(TwoGrippers, FirstDiscoveryStartsAtOnceAndFindsTheGrippers)
{
    // Before start the list has no port name, is not connected and reads SCANNING; the first
    // discovery must then finish within 5 s.
    EXPECT_EQ(list->getModbusName(), QString());
    EXPECT_FALSE(list->isModbusConnected());
    EXPECT_EQ(list->getPrintableState(), "SCANNING");
    QElapsedTimer clock;
    clock.start();
    startAndFindAll();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(list->getModbusName(), simulator.portPath());
    EXPECT_TRUE(list->isModbusConnected());
    // Only discovered ids count as connected, and a lookup of the undiscovered id 3 throws.
    EXPECT_TRUE(list->isGripperConnected(2));
    EXPECT_FALSE(list->isGripperConnected(3));
    EXPECT_EQ(list->getGripperFromSlaveId(9)->getSlaveId(), 9);
    EXPECT_THROW(list->getGripperFromSlaveId(3), GripperNotFoundException);
    EXPECT_TRUE(logged(QStringLiteral("Info: Scanning all available ports to detect Gripper presence...")));
    EXPECT_TRUE(logged(QStringLiteral("Info: New gripper with slave ID  2  added to GripperList!")));
    EXPECT_TRUE(logged(QStringLiteral("Info: New gripper with slave ID  9  added to GripperList!")));
}

TEST_F(ThreeGrippers, InputsAreReadInIdOrderFromThePositionAtTheSmallestId)
{
    // Worked example: the sorted ids are 2, 3, 9 and the position starts at 2, so the first read
    // goes to 3, then 9, then wraps to 2, giving 3, 9, 2, 3, 9, 2, 3 for seven reads.
    startAndFindAll();
    // The position starts at the smallest id and moves on before each read.
    EXPECT_EQ(inputReadsAfterDiscovery(7), (QList<int>{3, 9, 2, 3, 9, 2, 3}));
}

TEST_F(ThreeGrippers, MapChangeRestartsThePositionAtTheSmallestId)
{
    startAndFindAll();
    // Muting 9 makes the list drop it, which changes the map; the blocking scan after the fault is
    // cleared adds it back.
    simulator.setFault(9, QStringLiteral("mute"));
    ASSERT_TRUE(eventually([this] { return !list->isGripperConnected(9); }));
    simulator.setFault(9, QStringLiteral("none"));
    // Called only to discard the frames received so far.
    simulator.receivedFrames();
    ASSERT_TRUE(list->requestBlockingScan());
    // Because the map changed, the position restarts at 2, so the first four reads after discovery
    // are again 3, 9, 2, 3.
    EXPECT_EQ(inputReadsAfterDiscovery(4), (QList<int>{3, 9, 2, 3}));
}

TEST_F(TwoGrippers, GripperThatStopsAnsweringIsRemovedAndAddedBackWhenItAnswers)
{
    startAndFindAll();
    const auto gripper2 = list->getGripperFromSlaveId(2);
    simulator.setFault(9, QStringLiteral("mute"));
    // Gripper 9 is removed once its update fail counter exceeds 5, as the log line checks; the bus
    // itself stays open.
    ASSERT_TRUE(eventually([this] { return !list->isGripperConnected(9) && list->getPrintableState() == "ERR_TIMEOUT"; }));
    EXPECT_TRUE(logged(QStringLiteral("Critical: gripper->updateInput() fail counter exceeded maximum:  5")));
    EXPECT_TRUE(list->isModbusConnected());

    simulator.setFault(9, QStringLiteral("none"));
    ASSERT_TRUE(list->requestBlockingScan());
    EXPECT_TRUE(logged(QStringLiteral("Info: Blocking scan completed!")));
    EXPECT_TRUE(list->isGripperConnected(9));
    // Two such lines, one from the first discovery and one from the blocking scan, show that 9 was
    // added anew, while gripper 2 kept its object.
    EXPECT_EQ(log.messages().count(QStringLiteral("Info: New gripper with slave ID  9  added to GripperList!")), 2);
    EXPECT_EQ(list->getGripperFromSlaveId(2), gripper2) << "a known gripper keeps its object";
}

TEST_F(OneGripper, GripperIsFoundAgainWhenItsVanishedPortComesBack)
{
    startAndFindAll();
    // Losing the port makes scanning fail with EIO; the list then drops gripper 9 and closes the
    // bus, and after reappear the automatic scan must find it again within 10 s.
    simulator.vanish();
    ASSERT_TRUE(eventually([this] { return list->getPrintableState() == "ERR_SCANNING (EIO)"; }));
    ASSERT_TRUE(eventually([this] { return list->getDiscoveredSlaveIds().isEmpty() && !list->isModbusConnected(); }));
    EXPECT_TRUE(logged(
        QStringLiteral("Info: Gripper with slave ID  9  is no longer available. Removing it from GripperList.")));

    simulator.reappear();
    ASSERT_TRUE(eventually([this] { return findsAll(); }, 10000));
    EXPECT_TRUE(list->isModbusConnected());
}

TEST_F(OneGripper, PausedListMakesNoBusTraffic)
{
    startAndFindAll();
    // Pausing sets the printable state to SCANNING at once, and the request count must stay
    // unchanged for 300 ms.
    list->setPauseAllInteractions(true);
    EXPECT_EQ(list->getPrintableState(), "SCANNING");
    const int requests = simulator.requestCount(9);
    QThread::msleep(300);
    EXPECT_EQ(simulator.requestCount(9), requests);

    QElapsedTimer clock;
    clock.start();
    // A blocking scan while paused is refused at once, in under 100 ms, rather than waiting for
    // the loop.
    EXPECT_FALSE(list->requestBlockingScan());
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_TRUE(logged(QStringLiteral("Info: Blocking scan refused as scanning the gripper is currently disabled")));

    list->setPauseAllInteractions(false);
    EXPECT_TRUE(eventually([&] { return simulator.requestCount(9) > requests; }));
}

TEST_F(OneGripper, DisconnectionClosesTheBusAndForgetsTheGrippers)
{
    startAndFindAll();
    // Automatic scans are turned off first, so that the loop does not reopen the bus; the final
    // check relies on this.
    list->setAutoScanEnabled(false);
    list->disconnectFromDevice();
    EXPECT_FALSE(list->isModbusConnected());
    EXPECT_TRUE(list->getDiscoveredSlaveIds().isEmpty());
    for (const char* entry : {"Info: Waiting for modbus device disconnection...", "Info: Disconnected modbus device",
                              "Info: Wait complete for modbus device disconnection!"})
        EXPECT_TRUE(logged(QString::fromLatin1(entry))) << entry;

    // Closed already: returns at once and says nothing.
    const auto disconnectionLines = [this] { return log.messages().filter(QStringLiteral("modbus device")).size(); };
    const int linesBefore = disconnectionLines();
    QElapsedTimer clock;
    clock.start();
    // A second disconnection of a closed bus must return in under 100 ms and add no disconnection
    // lines.
    list->disconnectFromDevice();
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_EQ(disconnectionLines(), linesBefore);

    // With automatic scans off a closed bus stays closed.
    EXPECT_TRUE(eventually(
        [this] { return logged(QStringLiteral("Info: Skipping gripper scan as is was explicitely disabled")); }));
    EXPECT_FALSE(list->isModbusConnected());
}

// What other clients may ask for while a disconnection waits for the bus to close.
struct RequestDuringDisconnection
{
    // Label that SCOPED_TRACE attaches to failures of this case.
    const char* name;
    // Queued before disconnectFromDevice and expected to run while that call waits for the bus to
    // close.
    std::function<void(GripperList&)> request;
};

TEST_F(OneGripper, ADisconnectionIsNotUndoneByPauseOrScanRequests)
{
    const RequestDuringDisconnection requests[] = {
        {"pause", [](GripperList& list) { list.setPauseAllInteractions(true); }},
        {"resume", [](GripperList& list) { list.setPauseAllInteractions(false); }},
        {"blocking scan", [](GripperList& list) { list.requestBlockingScan(); }},
    };
    startAndFindAll();
    for (const RequestDuringDisconnection& during : requests) {
        SCOPED_TRACE(during.name);
        const int disconnections = log.messages().count(QStringLiteral("Info: Disconnected modbus device"));
        // The request is posted to the event loop of the thread that the list object belongs to,
        // so it runs only once events are processed; the disconnection must still end within 4 s,
        // with exactly one more Disconnected line and no time-out warning.
        QTimer::singleShot(0, list.get(), [&] { during.request(*list); });
        QElapsedTimer clock;
        clock.start();
        list->disconnectFromDevice();
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_EQ(log.messages().count(QStringLiteral("Info: Disconnected modbus device")), disconnections + 1);
        EXPECT_FALSE(logged(QStringLiteral("Warning: Timeout while waiting for modbus device to be disconnected")));
        // Each case resumes the list and waits for rediscovery, so the next case starts from a
        // running list with gripper 9 found.
        list->setPauseAllInteractions(false);
        ASSERT_TRUE(eventually([this] { return findsAll(); }, 10000));
    }

    // A paused list closes the bus too: closing it is no traffic.
    list->setPauseAllInteractions(true);
    // Closing the bus makes no traffic, so it happens even while paused, and the grippers are
    // forgotten.
    list->disconnectFromDevice();
    EXPECT_FALSE(list->isModbusConnected());
    EXPECT_TRUE(list->getDiscoveredSlaveIds().isEmpty());
}

TEST_F(OneGripper, ScanRequestRescansTheOpenPort)
{
    startAndFindAll();
    // Probes at id 4, which is not simulated, show that a fresh discovery pass ran on the open
    // port, beyond the polling of 9.
    const int probes = simulator.requestCount(4);
    const auto gripper = list->getGripperFromSlaveId(9);
    list->requestScan();
    EXPECT_TRUE(eventually([this] { return list->getPrintableState() == "SCANNING"; }));
    // The rescan probes the ids on the open port and keeps the gripper.
    EXPECT_TRUE(eventually([&] { return simulator.requestCount(4) > probes; }));
    EXPECT_TRUE(eventually([this] { return findsAll(); }));
    EXPECT_EQ(list->getGripperFromSlaveId(9), gripper);
}

// Nothing to change, no gripper to change (not found), and a new id that the
// other gripper holds: each is answered at once, without a write, and the
// grippers stay under their ids. A change onto a free id files the gripper
// under it.
TEST_F(TwoGrippers, SlaveIdChangeFilesTheGripperUnderAFreeIdAndRefusesAnotherGrippersId)
{
    startAndFindAll();
    const auto gripper9 = list->getGripperFromSlaveId(9);
    const auto gripper2 = list->getGripperFromSlaveId(2);

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(list->updateGripperSlaveId(9, 9));
    EXPECT_THROW(list->updateGripperSlaveId(5, 6), GripperNotFoundException);
    EXPECT_FALSE(list->updateGripperSlaveId(9, 2));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(list->getGripperFromSlaveId(9), gripper9);
    EXPECT_EQ(list->getGripperFromSlaveId(2), gripper2);
    EXPECT_EQ(gripper9->getSlaveId(), 9);
    // Register 434 is untouched by the refused requests; after the accepted change its low byte
    // equals the new id 3.
    EXPECT_EQ(simulator.registerValue(9, 434), 0x0209);
    EXPECT_TRUE(logged(QStringLiteral(
        "Warning: updateGripperSlaveId: Refused to update slave id from  5  to  6  as there is no gripper with that slave id")));
    EXPECT_TRUE(logged(QStringLiteral(
        "Warning: updateGripperSlaveId: Refused to update slave id from  9  to  2  as another gripper holds that slave id")));

    // Moving 9 to the free id 3 keeps the same object but files it under 3, so the sorted
    // discovered ids become 2, 3.
    EXPECT_TRUE(list->updateGripperSlaveId(9, 3));
    EXPECT_EQ(list->getDiscoveredSlaveIds(), (QVector<quint8>{2, 3}));
    EXPECT_EQ(list->getGripperFromSlaveId(3), gripper9);
    EXPECT_EQ(list->getGripperFromSlaveId(2), gripper2);
    EXPECT_TRUE(logged(QStringLiteral("Info: gripper slave ID changed from  9  to  3")));
    EXPECT_TRUE(logged(QStringLiteral("Info: updateGripperSlaveId: update slave id from  9  to  3")));
    EXPECT_EQ(simulator.registerValue(3, 434) & 0xFF, 3);
    // The loop must return to RUNNING after the change.
    EXPECT_TRUE(eventually([this] { return list->getPrintableState() == "RUNNING"; }));
}

TEST_F(OneGripper, ScanOfAnotherPortUsesATransportOfItsOwn)
{
    // A second simulator on a port of its own holds id 3.
    GripperSimulator other({3});
    ASSERT_TRUE(other.isReady());
    startAndFindAll();
    // Scanning the other port succeeds without taking over the list's bus: afterwards the port
    // name and the set of found grippers are still those of the first simulator.
    EXPECT_TRUE(list->requestScanPort(other.portPath()));
    EXPECT_TRUE(list->requestScanPort(simulator.portPath())) << "the port in service answers from the map";
    // A path that does not exist gives false.
    EXPECT_FALSE(list->requestScanPort(QStringLiteral("/nonexistent/tnt7")));
    EXPECT_EQ(list->getModbusName(), simulator.portPath());
    EXPECT_TRUE(findsAll());
}

TEST_F(Reconnection, FindsTheExpectedGrippersOnTheGivenPort)
{
    // The fixture's list sees no ports and starts paused, so gripper 9 can be found only on the
    // port given here; findsAll is checked straight after the call, so the call returns only once
    // the reconnection has completed.
    list->unpauseAndForceReconnection({simulator.portPath(), {9}});
    EXPECT_TRUE(findsAll());
    EXPECT_TRUE(logged(QStringLiteral("Info: Scanning specific port ( \"%1\" ) to detect Gripper presence...")
                           .arg(simulator.portPath())));
    EXPECT_TRUE(logged(QStringLiteral("Info: All grippers expected ( (9) ) have been detected!")));
    EXPECT_TRUE(logged(QStringLiteral("Info: Grippers reconnection completed!")));

    // Once more on the port in service: the open port is scanned.
    list->setPauseAllInteractions(true);
    // Reconnecting on the port already open takes the branch that rescans that port instead of
    // reopening it.
    list->unpauseAndForceReconnection({simulator.portPath(), {9}});
    EXPECT_TRUE(logged(QStringLiteral("Info: The specific port ( \"%1\" ) for the reconnection is already opened. "
                                      "Scanning existing port for gripper presence")
                           .arg(simulator.portPath())));
    EXPECT_TRUE(findsAll());
}

TEST_F(Reconnection, AnyGripperOnAnyPortSatisfiesAnEmptyReconnection)
{
    // Replaces the fixture's list with one whose port listing has the simulator's port, so that an
    // empty reconnection, naming neither port nor ids, can find gripper 9 by an ordinary scan.
    ports = std::make_shared<ListedSerialPorts>(QStringList{simulator.portPath()});
    list = std::make_unique<GripperList>(scannerOver(ports), false);
    list->setPauseAllInteractions(true);
    list->start();
    list->unpauseAndForceReconnection({});
    EXPECT_TRUE(findsAll());
}

// A port listing that fails a given number of times before it lists the port.
class FailingPorts : public ListedSerialPorts
{
public:
    FailingPorts(const QString& port, int failures) : ListedSerialPorts({port}), failures(failures) {}

    QStringList getAvailableSerialPorts(bool considerToolPort) const override
    {
        // fetch_sub returns the old value: starting from 3, the calls see 3, 2 and 1 and throw,
        // the fourth sees 0 and lists the port, and later calls see negative values and list it
        // too.
        if (failures.fetch_sub(1) > 0)
            throw std::runtime_error("port listing failed");
        return ListedSerialPorts::getAvailableSerialPorts(considerToolPort);
    }

private:
    // Mutable and atomic because the overriding method is const and is called from the list
    // thread.
    mutable std::atomic<int> failures;
};

TEST_F(OneGripper, ExceptionInAStepIsLoggedAndTheLoopGoesOn)
{
    // Each of the three failed listings logs one Critical line, and the loop goes on until the
    // gripper is found.
    list = std::make_unique<GripperList>(scannerOver(std::make_shared<FailingPorts>(simulator.portPath(), 3)), false);
    startAndFindAll();
    EXPECT_EQ(log.messages().count(QStringLiteral("Critical: port listing failed")), 3);
}

TEST_F(OneGripper, StopsOnInterruptionRequest)
{
    startAndFindAll();
    // The loop must notice the interruption and end within 5 s, logging its exit.
    list->requestInterruption();
    EXPECT_TRUE(list->wait(5000));
    EXPECT_TRUE(logged(QStringLiteral("Info: Exiting GripperList main thread loop")));
}

} // namespace
