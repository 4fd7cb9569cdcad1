/*
 * Exercises the time-out paths of the gripper service and the gripper list against a simulated
 * bus. Each test times its call with a QElapsedTimer, then checks the elapsed bound and the
 * warnings or infos written to the captured log. The service tests fault or pause grippers and
 * expect the blocking call to return false rather than hang. The list tests expect a
 * TimeoutException, or a disconnection that waits and then gives up. The log checks match whole
 * strings, doubled spaces included, so any change to a message's wording breaks them.
 */
#include "GripperListFixture.h"
#include "ServiceOnSimulatedBus.h"
#include "TimeoutException.h"

#include <QElapsedTimer>
#include <QTimer>

// The time-outs of the gripper list and the gripper service, each waited for
// for real: kept out of the slower sanitizer runs.

using namespace Gripper;

namespace {

// Empty subclass that gives the service tests their own suite name over the ServiceOnSimulatedBus
// fixture.
class GripperServiceTest : public ServiceOnSimulatedBus
{
};

} // namespace

TEST_F(GripperServiceTest, AGripperThatNeverConfirmsItsActivationIsSkipped)
{
    // Gripper 2 gets the simulator's "inactive" fault, while gripper 9 is left to confirm its
    // activation normally.
    simulator.setFault(2, QStringLiteral("inactive"));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(service->activateAndWait({2, 9}, false));
    // At least 6000 ms must pass, so the call has waited out the full activation time-out for
    // gripper 2 instead of returning early.
    EXPECT_GE(elapsed.elapsed(), 6000);
    EXPECT_TRUE(service->isActivated(9));
    EXPECT_FALSE(service->isActivated(2));
    // The expected text keeps "2to" joined because it must match the logged message character for
    // character.
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: Timeout while waiting for gripper with ID 2to be activated")))
        << logText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: Gripper(s)  \"activateAndWait\"  completed.  Some gripper could "
                                            "not be  \"activateAndWait\"  properly in the allowed time")));
}

TEST_F(GripperServiceTest, AReconnectionThatMissesAGripperGivesUpAfterItsTimeOut)
{
    // Pausing first puts the service in the disconnected state that reconnectAndResume is meant to
    // leave.
    service->disconnectAndPause();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(service->reconnectAndResume({9, 5}));
    EXPECT_GE(elapsed.elapsed(), 15000);
    EXPECT_TRUE(log.contains(QStringLiteral("Info: An operation during reconnection did not complete in the allowed "
                                            "timeout:  Timeout while waiting for grippers to reconnect")))
        << logText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Info: Cancelling force reconnection")));
    EXPECT_TRUE(log.contains(QStringLiteral("Info: Reconnecting completed!")));
    // Even after the time-out, the service leaves the paused state.
    EXPECT_FALSE(service->isGripperDisconnectedAndPaused());
    EXPECT_TRUE(service->requestBlockingScan()) << "the list runs again";
}

TEST_F(Reconnection, MissingExpectedGripperTimesOutAfterFifteenSeconds)
{
    QElapsedTimer clock;
    clock.start();
    // The window of 15000 to 17000 ms below checks that the time-out is neither cut short nor left
    // running well past fifteen seconds.
    EXPECT_THROW(list->unpauseAndForceReconnection({simulator.portPath(), {2, 9}}), TimeoutException);
    EXPECT_GE(clock.elapsed(), 15000);
    EXPECT_LT(clock.elapsed(), 17000);
    EXPECT_TRUE(list->getDiscoveredSlaveIds().isEmpty());
    // Only 9 is detected against the expected 2 and 9, and the mismatch must be logged at least
    // twice, which shows discovery is retried until the time-out.
    EXPECT_GE(log.messages()
                  .filter(QStringLiteral("Info: Grippers detected ( (9) ) are not all the grippers expected for "
                                         "reconnection ( (2, 9) )"))
                  .size(),
              2)
        << "every discovery tries again";
    list->cancelForceReconnection();
    EXPECT_TRUE(logged(QStringLiteral("Info: Cancelling force reconnection")));
}

namespace {

class OneGripper : public ListOnSimulatedBus
{
protected:
    OneGripper() : ListOnSimulatedBus({9}) {}
};

} // namespace

// A slave-id change holds the list for about six seconds: a disconnection asked
// for meanwhile gives up after five, and is carried out once the change is done.
TEST_F(OneGripper, ADisconnectionWaitingForALongStepTimesOutAfterFiveSeconds)
{
    startAndFindAll();
    qint64 disconnectionMs = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polls every 10 ms until the low byte of register 434 on gripper 9 equals 3, the id
        // passed to updateGripperSlaveId, so the disconnection is asked for only while that change
        // is under way.
        if ((simulator.registerValue(9, 434) & 0xFF) != 3)
            return;
        poll.stop();
        QElapsedTimer clock;
        clock.start();
        list->disconnectFromDevice();
        // Measured on its own clock, so it holds just the time disconnectFromDevice spent waiting
        // for the list.
        disconnectionMs = clock.elapsed();
    });
    poll.start(10);
    EXPECT_TRUE(list->updateGripperSlaveId(9, 3));
    EXPECT_GE(disconnectionMs, 5000) << "asked for once the change began";
    // The 5500 ms ceiling separates the five-second time-out from waiting out the whole six-second
    // change.
    EXPECT_LT(disconnectionMs, 5500);
    EXPECT_TRUE(logged(QStringLiteral("Warning: Timeout while waiting for modbus device to be disconnected")));
    // The disconnection still happens later, once the slave-id change has finished.
    EXPECT_TRUE(eventually([this] { return logged(QStringLiteral("Info: Disconnected modbus device")); }));
}
