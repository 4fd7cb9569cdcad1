/*
 * Checks that a gripper list can be queried, and its grippers read and written, from a second
 * thread while the list thread polls and the main thread steers it through scans, throttling,
 * pauses and a disconnection. The fixture simulates grippers 2 and 9, and the helper thread cycles
 * through ids 2, 3 and 9, so every round also takes the not-found path. The test passes if nothing
 * hangs, both grippers are found again after the disconnection, gripper 9 keeps being polled, and
 * the helper completes more than 100 rounds.
 */
#include "GripperListFixture.h"
#include "GripperNotFoundException.h"

#include <atomic>
#include <thread>

using namespace Gripper;

namespace {

class TwoPolledGrippers : public ListOnSimulatedBus
{
protected:
    TwoPolledGrippers() : ListOnSimulatedBus({2, 9}) {}

    // What the service and the status broadcast do from their threads: the
    // list's queries and the grippers' getters and setters.
    void useFromAnotherThread(quint8 round)
    {
        // Id 3 is never simulated, so looking it up throws GripperNotFoundException; during the
        // disconnection 2 and 9 can be missing as well, and the same catch covers them.
        for (quint8 slaveId : {2, 3, 9}) {
            list->isGripperConnected(slaveId);
            try {
                const auto gripper = list->getGripperFromSlaveId(slaveId);
                gripper->setPositionRequest(round);
                gripper->setSpeedRequest(round);
                gripper->setGoToRequest();
                gripper->getPosition();
                gripper->getStatus();
                gripper->getNumberOfCycles();
                gripper->isNewOutput();
            } catch (const GripperNotFoundException&) {
            }
        }
        list->getDiscoveredSlaveIds();
        list->getPrintableState();
        list->getModbusName();
        list->isModbusConnected();
    }
};

TEST_F(TwoPolledGrippers, OtherThreadsUseTheListWhileItPollsAndIsSteered)
{
    list->setThrottled(false);
    startAndFindAll();
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread user([&] {
        while (!stop)
            useFromAnotherThread(static_cast<quint8>(rounds++));
    });

    // The main thread steers the loop meanwhile, as the service does.
    EXPECT_TRUE(list->requestBlockingScan());
    list->requestScan();
    list->setThrottled(true);
    list->setThrottled(false);
    list->setPauseAllInteractions(true);
    list->setPauseAllInteractions(false);
    list->disconnectFromDevice();
    EXPECT_TRUE(eventually([this] { return findsAll(); }, 10000)) << "found again by the automatic scan";
    const int requests = simulator.requestCount(9);
    // More than ten further requests to id 9 show that the loop goes on polling after the
    // rediscovery, not just that it found the gripper once.
    EXPECT_TRUE(eventually([&] { return simulator.requestCount(9) > requests + 10; }));

    stop = true;
    user.join();
    EXPECT_GT(rounds, 100);
}

} // namespace
