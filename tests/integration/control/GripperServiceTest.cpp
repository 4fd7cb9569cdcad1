/*
 * Integration tests of the gripper service over a gripper list that drives simulated grippers 2
 * and 9, or 9 alone in the one-gripper fixture. They check that requests reach the simulator's
 * registers and come back as echoes, how values are scaled and clamped, and that unknown ids and
 * modes throw before anything changes. They also cover activation and deactivation, and second
 * calls that arrive while a wait processes events. Such calls are queued with
 * QTimer::singleShot(0) and run only inside a service wait, which is how the tests nest one call
 * in another. Depending on the case, the nested call is served, refused, or must leave the service
 * consistent.
 */
#include "GripperInBootloaderNotFoundException.h"
#include "GripperNotFoundException.h"
#include "InvalidGripperModeException.h"
#include "ServiceOnSimulatedBus.h"
#include "TimeoutException.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace Gripper;

namespace {

// Generous: the echo time-out is the subject of one test only.
constexpr int echoTimeoutMs = 5000;
// Register numbers as the simulator reports them; the speed request is in the high byte of 1002,
// which the slave id test reads with >> 8.
constexpr int positionRequestRegister = 1001;
constexpr int speedForceRegister = 1002;
// With these limits, position request 255 corresponds to 0 mm and 0 to 85 mm, as the move tests
// show.
const GripperLimits fingers(100, 0, 0, 85);

class GripperServiceTest : public ServiceOnSimulatedBus
{
};

class OneGripperServiceTest : public ServiceOnSimulatedBus
{
protected:
    OneGripperServiceTest() : ServiceOnSimulatedBus({9}) {}
};

std::shared_ptr<VK2FingerGripper> gripperOf(const std::shared_ptr<GripperList>& list, quint8 slaveId)
{
    return list->getGripperFromSlaveId(slaveId);
}

} // namespace

TEST_F(GripperServiceTest, RequestsReachTheGripperAndItsEchoesComeBack)
{
    EXPECT_EQ(service->getPrintableState(), QStringLiteral("RUNNING"));
    EXPECT_EQ(service->getDiscoveredSlaveIds(), (QVector<quint8>{2, 9}));
    // 9 + 256 counts as id 9: only its low 8 bits matter, as the force request 256 + 7 reading
    // back as 7 shows below.
    EXPECT_TRUE(service->isGripperConnected(9 + 256));
    EXPECT_FALSE(service->isGripperConnected(5));

    service->setPositionRequestAndWaitUntilSet(9, 200, echoTimeoutMs);
    EXPECT_EQ(service->getPositionRequestEcho(9), 200);
    EXPECT_EQ(simulator.registerValue(9, positionRequestRegister) & 0xFF, 200);
    service->setGotoAndWaitUntilSet(9, true, echoTimeoutMs);
    EXPECT_EQ(service->getGoToEcho(9), 1);
    service->setGotoAndWaitUntilSet(9, false, echoTimeoutMs);
    EXPECT_EQ(service->getGoToEcho(9), 0);

    // 2550 reads back as 255 and 5 as 0, consistent with the value being divided by 10 and
    // truncated.
    service->setMaxPeakSupplyCurrent(2, 2550);
    EXPECT_EQ(service->getMaxPeakSupplyCurrent(2), 255);
    service->setMaxPeakSupplyCurrent(2, 5);
    EXPECT_EQ(service->getMaxPeakSupplyCurrent(2), 0);
    // 50 percent of 255 is 127.5, which reads back as 128 on both grippers.
    service->setSpeedNormRequest({9, 2}, 50);
    EXPECT_EQ(service->getSpeedRequest(9), 128);
    EXPECT_EQ(service->getSpeedRequest(2), 128);
    service->setForceRequest(9, 256 + 7);
    EXPECT_EQ(service->getForceRequest(9), 7);
    service->setLedBlue(9, true);
    EXPECT_EQ(service->getLedBlue(9), 1);
    service->setLedBlue(9, false);
    EXPECT_EQ(service->getLedBlue(9), 0);
    service->triggerAutoRelease(2, true);
    EXPECT_EQ(gripperOf(list, 2)->getAutoReleaseRequest(), 1);
    EXPECT_EQ(gripperOf(list, 2)->getAutoReleaseDirectionRequest(), 1);
    EXPECT_FALSE(service->getFirmwareVersion(9).isEmpty());
    EXPECT_FLOAT_EQ(service->findPositionInGivenUnit(9, static_cast<Unit>(3), fingers), 0.0f);
    EXPECT_FLOAT_EQ(service->findPositionInGivenUnit(9, Millimeter, fingers), 85.0f);
}

TEST_F(GripperServiceTest, UnknownIdsAndModesAreRefusedBeforeAnythingChanges)
{
    EXPECT_THROW(service->setGripperModeRequest(5, 2), GripperNotFoundException);
    EXPECT_THROW(service->setGripperModeRequest(9, 2), InvalidGripperModeException);
    EXPECT_THROW(service->getPosition(5), GripperNotFoundException);
    EXPECT_THROW(service->upgradeFirmware(9), GripperInBootloaderNotFoundException);

    // The ids before the unknown one are handled.
    EXPECT_THROW(service->setSpeedNormRequest({9, 5, 2}, 100), GripperNotFoundException);
    // Gripper 9, listed before the unknown id 5, got 100 percent, which is 255; gripper 2, after
    // it, was never reached and keeps 0.
    EXPECT_EQ(service->getSpeedRequest(9), 255);
    EXPECT_EQ(service->getSpeedRequest(2), 0);

    const quint8 before = gripperOf(list, 9)->getPositionRequest();
    // Two ids with a single limits entry throw out_of_range before any request is written, so
    // gripper 9 keeps its earlier position request.
    EXPECT_THROW(service->moveGripperToPosition({9, 2}, 0, Millimeter, {fingers}, echoTimeoutMs), std::out_of_range);
    EXPECT_EQ(gripperOf(list, 9)->getPositionRequest(), before);
}

TEST_F(GripperServiceTest, MovesEveryGripperToAPositionInAnyUnit)
{
    service->moveGripperToPosition({9, 2}, 0, Millimeter, {fingers, fingers}, echoTimeoutMs);
    // 0 mm maps to position request 255, and the move also sets each gripper's go-to request.
    EXPECT_EQ(service->getPositionRequestEcho(9), 255);
    EXPECT_EQ(service->getPositionRequestEcho(2), 255);
    EXPECT_EQ(gripperOf(list, 9)->getGoToRequest(), 1);
    EXPECT_EQ(gripperOf(list, 2)->getGoToRequest(), 1);

    service->moveGripperToPosition({2}, 50, Percent, {fingers}, echoTimeoutMs);
    // 50 percent gives 128; 3.3464568 inches is 85 mm, the other end, which gives 0.
    EXPECT_EQ(service->getPositionRequestEcho(2), 128);
    service->moveGripperToPosition({2}, 3.3464568f, Inch, {fingers}, echoTimeoutMs);
    EXPECT_EQ(service->getPositionRequestEcho(2), 0);
    service->setGripperClose(9);
    EXPECT_EQ(service->getPositionRequestEcho(9), 255);
    service->setGripperOpen(9);
    EXPECT_EQ(service->getPositionRequestEcho(9), 0);
}

TEST_F(GripperServiceTest, AnEchoThatNeverComesTimesOut)
{
    simulator.setFault(9, QStringLiteral("mute"));
    constexpr int timeoutMs = 300;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        service->setPositionRequestAndWaitUntilSet(9, 77, timeoutMs);
        FAIL() << "no time-out";
    } catch (const TimeoutException& e) {
        EXPECT_STREQ(e.what(), "Timeout while waiting for gripper to match position request");
    }
    // The wait must last at least the 300 ms time-out and end less than 200 ms after it.
    EXPECT_GE(elapsed.elapsed(), timeoutMs);
    EXPECT_LT(elapsed.elapsed(), timeoutMs + 200);
}

TEST_F(GripperServiceTest, ActivatesAndDeactivatesEachGripperInTurn)
{
    EXPECT_TRUE(service->activateAndWait({9, 2}, false));
    EXPECT_TRUE(service->isActivated(9));
    EXPECT_TRUE(service->isActivated(2));
    EXPECT_TRUE(log.contains(QStringLiteral("Info: GripperService: Gripper with ID   9  confirmed its activation!")))
        << logText().toStdString();

    // An empty id list deactivates every gripper, as both then read inactive.
    EXPECT_TRUE(service->deactivateAndWait({}));
    EXPECT_FALSE(service->isActivated(9));
    EXPECT_FALSE(service->isActivated(2));

    EXPECT_TRUE(service->activateIfRequiredAndWait({2}));
    EXPECT_TRUE(service->isActivated(2));
    // Gripper 9, listed before the unknown id 5, was activated by this same call before it threw.
    EXPECT_THROW(service->activateAndWait({9, 5}, true), GripperNotFoundException);
    EXPECT_TRUE(service->isActivated(9));
}

TEST_F(GripperServiceTest, ACallArrivingDuringAnActivationWaitIsServed)
{
    bool served = false;
    QTimer::singleShot(0, [&] {
        service->setPositionRequestAndWaitUntilSet(2, 33, echoTimeoutMs);
        served = true;
    });
    // Nothing else runs the test's events: the call was served inside the wait.
    EXPECT_TRUE(service->activateAndWait({9}, false));
    EXPECT_TRUE(served);
    EXPECT_EQ(service->getPositionRequestEcho(2), 33);
}

TEST_F(GripperServiceTest, ADisconnectionDuringAnActivationWaitLeavesTheServiceConsistent)
{
    // Right after gripper 9 confirms, a second client pauses the bus: gripper 2 is gone.
    QObject::connect(gripperOf(list, 9).get(), &VK2FingerGripper::gripperActivated, list.get(),
                     [&] { service->disconnectAndPause(); });
    // Ids are handled in order: the disconnection triggered by 9's activation signal empties the
    // list, so the lookup of 2 throws.
    EXPECT_THROW(service->activateAndWait({9, 2}, false), GripperNotFoundException);
    EXPECT_TRUE(service->isGripperDisconnectedAndPaused());
    EXPECT_TRUE(service->getDiscoveredSlaveIds().isEmpty());
    EXPECT_EQ(service->getPrintableState(), QStringLiteral("SCANNING"));
    // With no gripper left and no ids given, the activation has nothing to wait for and succeeds.
    EXPECT_TRUE(service->activateAndWait({}, false));

    EXPECT_TRUE(service->reconnectAndResume({}));
    EXPECT_FALSE(service->isGripperDisconnectedAndPaused());
    EXPECT_EQ(service->getDiscoveredSlaveIds(), (QVector<quint8>{2, 9}));
    EXPECT_TRUE(service->isActivated(2));
}

TEST_F(GripperServiceTest, ScansAreRefusedDuringAReconnection)
{
    service->disconnectAndPause();
    bool blockingScan = true;
    // Queued to run inside the reconnection's waits, the blocking scan must be refused with the
    // logged warning; once the reconnection is over, a scan is accepted again.
    QTimer::singleShot(0, [&] { blockingScan = service->requestBlockingScan(); });
    EXPECT_TRUE(service->reconnectAndResume({9}));
    EXPECT_FALSE(blockingScan);
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: Blocking scan request rejected as a reconnection is currently in progress")));
    EXPECT_TRUE(service->isActivated(9));
    EXPECT_TRUE(service->requestBlockingScan());
}

TEST_F(GripperServiceTest, ABlockingScanAskedForDuringAnotherIsServedToo)
{
    bool nested = false;
    // The nested blocking scan runs while the outer one waits, and both must report success.
    QTimer::singleShot(0, [&] { nested = service->requestBlockingScan(); });
    EXPECT_TRUE(service->requestBlockingScan());
    EXPECT_TRUE(nested);
    EXPECT_EQ(service->getDiscoveredSlaveIds(), (QVector<quint8>{2, 9}));
}

TEST_F(GripperServiceTest, ARequestArrivingDuringASlaveIdChangeIsServed)
{
    // The list thread is busy with the change for seconds: the request waits for its next visit.
    bool served = false;
    QTimer::singleShot(0, [&] {
        service->setSpeedRequest(9, 77);
        served = service->isGripperConnected(2);
    });
    EXPECT_TRUE(service->updateGripperSlaveId(2, 3));
    EXPECT_TRUE(served);
    EXPECT_EQ(service->getDiscoveredSlaveIds(), (QVector<quint8>{3, 9}));
    // The speed 77 reaches the high byte of register 1002 only when the list thread writes it,
    // which can be after the change returns, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return simulator.registerValue(9, speedForceRegister) >> 8 == 77; }, waitMs));
    // After the change id 2 no longer exists, so changing it again throws.
    EXPECT_THROW(service->updateGripperSlaveId(2, 4), GripperNotFoundException);
}

TEST_F(GripperServiceTest, AGripperLostWhileTheReconnectionActivatesEndsItResumed)
{
    service->disconnectAndPause();
    // Gripper 9 keeps the activation waiting while the list loses gripper 2.
    simulator.setFault(9, QStringLiteral("inactive"));
    // Gripper 2 is muted only when the reconnection signals grippersReconnected, while 9, held
    // inactive, keeps the activation waiting; the activation then fails on 2, but the service
    // still ends resumed with 9 alone.
    QObject::connect(list.get(), &GripperList::grippersReconnected, list.get(),
                     [&] { simulator.setFault(2, QStringLiteral("mute")); });
    EXPECT_FALSE(service->reconnectAndResume({9, 2}));
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: Error while reconnecting grippers:  Gripper with ID 2 not found")))
        << logText().toStdString();
    EXPECT_FALSE(service->isGripperDisconnectedAndPaused());
    EXPECT_EQ(service->getDiscoveredSlaveIds(), QVector<quint8>{9});
}

TEST_F(GripperServiceTest, AJumpOfAGripperNotInServiceReconnectsTheOthers)
{
    // Id 5 is not in service: the jump fails after the bus has been disconnected, the other
    // grippers are reconnected, and the simulator stays in modbus mode.
    EXPECT_FALSE(service->jumpToBootloader(5));
    EXPECT_TRUE(log.contains(QStringLiteral("Info: Jumping gripper with slaveId 5  to bootloader failed.")))
        << logText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Info: Disconnected modbus device")));
    EXPECT_FALSE(service->isGripperDisconnectedAndPaused());
    EXPECT_EQ(service->getDiscoveredSlaveIds(), (QVector<quint8>{2, 9}));
    EXPECT_EQ(simulator.mode(), QStringLiteral("modbus"));
}

TEST_F(GripperServiceTest, SerialNumbersAreEachGrippersOwn)
{
    EXPECT_FALSE(service->getSerialNumber(9).isEmpty());
    EXPECT_NE(service->getSerialNumber(9), service->getSerialNumber(2));
}

TEST_F(GripperServiceTest, PeakCurrentIsSharedBetweenSeveralGrippers)
{
    // With the shared setting, each of two grippers gets 45; clearing the setting gives 0.
    service->setMaxPeakSupplyCurrentOnAllGrippers(true);
    EXPECT_EQ(service->getMaxPeakSupplyCurrent(9), 45);
    EXPECT_EQ(service->getMaxPeakSupplyCurrent(2), 45);
    service->setMaxPeakSupplyCurrentOnAllGrippers(false);
    EXPECT_EQ(service->getMaxPeakSupplyCurrent(9), 0);
}

TEST_F(OneGripperServiceTest, PeakCurrentOfASingleGripper)
{
    // A single gripper with the shared setting gets 60, more than the 45 each of two grippers get.
    service->setMaxPeakSupplyCurrentOnAllGrippers(true);
    EXPECT_EQ(service->getMaxPeakSupplyCurrent(9), 60);
}
