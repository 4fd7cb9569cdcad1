/*
 * Tests what destroying the gripper list does while its thread is busy. Destroyed during the first
 * scan, the list must log the scan's completion before the loop's exit and must not start the
 * input exchange. A gripper pointer taken beforehand must outlive the list: it keeps its stored
 * requests, but its reads fail and send nothing, because the list closed the port.
 */
#include "GripperListFixture.h"

#include <QElapsedTimer>

using namespace Gripper;

namespace {

class OnePolledGripper : public ListOnSimulatedBus
{
protected:
    OnePolledGripper() : ListOnSimulatedBus({9}) {}
};

TEST_F(OnePolledGripper, DestroyedDuringAScanTheListEndsAfterThatStep)
{
    list->start();
    ASSERT_TRUE(eventually([this] { return simulator.requestCount(9) > 0; })) << "the scan has begun";
    list.reset();
    const QStringList messages = log.messages();
    const int scanEnd = messages.indexOf(QStringLiteral("Info: Gripper presence scan completed!"));
    EXPECT_GE(scanEnd, 0);
    EXPECT_GT(messages.indexOf(QStringLiteral("Info: Exiting GripperList main thread loop")), scanEnd);
    // The scan found the gripper, but no exchange followed it.
    EXPECT_TRUE(inputReads(simulator.receivedFrames()).size() <= 1) << "only the probe's own input read";
}

TEST_F(OnePolledGripper, GripperHeldElsewhereOutlivesTheListOnAClosedPort)
{
    startAndFindAll();
    const auto gripper = list->getGripperFromSlaveId(9);
    list.reset();
    const int requests = simulator.requestCount(9);
    gripper->setPositionRequest(100);
    EXPECT_EQ(gripper->getPositionRequest(), 100);
    EXPECT_FALSE(gripper->updateInput());
    EXPECT_EQ(simulator.requestCount(9), requests) << "the list closed its port when it ended";
}

} // namespace
