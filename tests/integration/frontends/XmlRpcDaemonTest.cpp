// Every XML-RPC method of the running daemon, called by Python's
// xmlrpc.client, with its effect on the simulated grippers' registers, and
// the faults it answers.
#include "TextClient.h"
#include "XmlRpcDaemonFixture.h"

#include <cmath>

namespace {

// Closed at 100 % and 0 mm, opened at 0 % and 85 mm.
const QByteArray limits = "[100.0, 0.0, 0.0, 85.0]";
const QByteArray exceptionFault = "fault 1 DriverGripperXmlRpcServer::executeXmlRpcMethod - Caught the following exception: ";

double numberIn(const QByteArray& answer)
{
    return answer.startsWith("value ") ? answer.mid(6).toDouble() : std::nan("");
}

class XmlRpcTwoGrippersTest : public XmlRpcDaemonFixture
{
protected:
    XmlRpcTwoGrippersTest() : XmlRpcDaemonFixture({9, 2}) {}

    // The position in a unit, once the gripper has reached the position requested.
    QByteArray positionOnceArrived(const QByteArray& unitAndLimits)
    {
        eventually([&] { return call(R"(["getObjectDetectionFlag", 9])") == "value 3"; });
        return call(R"(["getCurrentPosition", 9, )" + unitAndLimits + "]");
    }
};

class XmlRpcOneGripperTest : public XmlRpcDaemonFixture
{
protected:
    XmlRpcOneGripperTest() : XmlRpcDaemonFixture({9}) {}
};

} // namespace

TEST_F(XmlRpcTwoGrippersTest, DrivesTheGrippersThroughEveryMethod)
{
    EXPECT_EQ(call(R"(["isGripperConnected", 9])"), "value true");
    EXPECT_EQ(call(R"(["isGripperConnected", 5])"), "value false");

    // Activation
    EXPECT_EQ(call(R"(["activate", [9, 2], true])"), "value true");
    EXPECT_EQ(call(R"(["deactivate", [2]])"), "value true");
    EXPECT_EQ(call(R"(["isGripperActivated", 2])"), "value false");
    EXPECT_EQ(output(2, Output::activation), 0);
    EXPECT_EQ(call(R"(["activateIfRequired", []])"), "value true");
    EXPECT_EQ(call(R"(["isGripperActivated", 2])"), "value true");
    EXPECT_EQ(call(R"(["isGripperActivated", 9])"), "value true");
    EXPECT_EQ(output(2, Output::activation), 1);

    // Force and speed in percent of the 0..255 scale
    EXPECT_EQ(call(R"(["setForce", [9], 50.0])"), "value true");
    EXPECT_TRUE(outputBecomes(9, Output::force, 128));
    EXPECT_EQ(call(R"(["setSpeed", [9, 2], 100])"), "value true");
    EXPECT_TRUE(outputBecomes(9, Output::speed, 255));
    EXPECT_TRUE(outputBecomes(2, Output::speed, 255));

    // Position requests in each unit; each waits until the gripper echoes it, then sets goto.
    EXPECT_EQ(call(R"(["move", [9], 20.0, 0, )" + limits + "]"), "value true");
    EXPECT_EQ(output(9, Output::position), 51);
    EXPECT_TRUE(outputBecomes(9, Output::goTo, 1));
    EXPECT_EQ(call(R"(["move", [9, 2], 51, 1, [100, 0, 0, 85, 100.0, 0.0, 0.0, 85.0]])"), "value true");
    EXPECT_EQ(output(9, Output::position), 102);
    EXPECT_EQ(output(2, Output::position), 102);
    EXPECT_EQ(call(R"(["move", [9], 1.0, 2, )" + limits + "]"), "value true");
    EXPECT_EQ(output(9, Output::position), 179);

    // Reads of position 179, limits sent as doubles or as integers alike
    EXPECT_NEAR(numberIn(positionOnceArrived("0, 100.0, 0.0, 0.0, 85.0")), 70.196, 0.001);
    const double millimetres = numberIn(positionOnceArrived("1, 100.0, 0.0, 0.0, 85.0"));
    EXPECT_NEAR(millimetres, 25.333, 0.001);
    EXPECT_EQ(numberIn(positionOnceArrived("1, 100, 0, 0, 85")), millimetres);
    EXPECT_NEAR(numberIn(positionOnceArrived("2, 100.0, 0.0, 0.0, 85.0")), millimetres / 25.4, 0.0001);
    EXPECT_EQ(call(R"(["isObjectDetected", 9])"), "value false");
    EXPECT_EQ(call(R"(["getFault", 9])"), "value 0");

    // Stop, goto, open and close
    EXPECT_EQ(call(R"(["stopGripper", 9])"), "value true");
    EXPECT_EQ(output(9, Output::goTo), 0);
    EXPECT_EQ(output(9, Output::position), 179);
    EXPECT_EQ(call(R"(["goto", 9, 1])"), "value true");
    EXPECT_EQ(output(9, Output::goTo), 1);
    EXPECT_EQ(call(R"(["goto", 9, 0])"), "value true");
    EXPECT_EQ(output(9, Output::goTo), 0);
    EXPECT_EQ(call(R"(["openGripper", 9])"), "value true");
    EXPECT_EQ(output(9, Output::position), 0);
    EXPECT_TRUE(outputBecomes(9, Output::goTo, 1));
    EXPECT_EQ(call(R"(["closeGripper", 2])"), "value true");
    EXPECT_EQ(output(2, Output::position), 255);
    EXPECT_TRUE(outputBecomes(2, Output::goTo, 1));

    // Maximum current: set in milliamperes, stored and read in units of 10 mA
    EXPECT_EQ(call(R"(["setMaximumCurrent", 9, 600])"), "value true");
    EXPECT_EQ(call(R"(["getMaximumCurrent", 9])"), "value 60");
    EXPECT_TRUE(outputBecomes(9, Output::maxPeakSupplyCurrent, 60));
    EXPECT_EQ(call(R"(["setMaximumCurrentOnAllGrippers", true])"), "value true");
    EXPECT_TRUE(outputBecomes(9, Output::maxPeakSupplyCurrent, 45));
    EXPECT_TRUE(outputBecomes(2, Output::maxPeakSupplyCurrent, 45));
    EXPECT_EQ(call(R"(["setMaximumCurrentOnAllGrippers"])"), "value true");
    EXPECT_TRUE(outputBecomes(2, Output::maxPeakSupplyCurrent, 0));

    // Vacuum configuration: the pressures and the time-out go to the position, force and speed requests
    EXPECT_EQ(call(R"(["configureVacuum", 2, 1, 200, 50, 10])"), "value true");
    EXPECT_TRUE(outputBecomes(2, Output::mode, 1));
    EXPECT_EQ(output(2, Output::position), 200);
    EXPECT_EQ(output(2, Output::force), 50);
    EXPECT_EQ(output(2, Output::speed), 10);

    // Automatic release
    EXPECT_EQ(call(R"(["triggerAutoRelease", 9, true])"), "value true");
    EXPECT_TRUE(outputBecomes(9, Output::autoRelease, 1));
    EXPECT_EQ(output(9, Output::autoReleaseDirection), 1);

    // The tool port left out of the scan, then taken in again
    EXPECT_EQ(call(R"(["allowToolComm", false])"), "value true");
    EXPECT_TRUE(eventually([&] { return call(R"(["isGripperConnected", 9])") == "value false"; }));
    EXPECT_EQ(call(R"(["allowToolComm", true])"), "value true");
    EXPECT_EQ(call(R"(["scanBlocking"])"), R"(value "[2,9]")");

    // Pause: a paused list refuses to scan (fault 11); then resume with both grippers
    EXPECT_EQ(call(R"(["pauseAndDisconnect"])"), "value true");
    EXPECT_EQ(call(R"(["scanBlocking"])"), "fault 11 Timeout while waiting for scan to complete");
    EXPECT_EQ(call(R"(["reconnectAndResume", [9, 2]])"), "value true");
    EXPECT_EQ(call(R"(["isGripperConnected", 2])"), "value true");

    // Slave id change of gripper 2
    EXPECT_EQ(call(R"(["updateSlaveId", 2, 3])"), "value true");
    EXPECT_EQ(call(R"(["scanBlocking"])"), R"(value "[3,9]")");
    EXPECT_EQ(call(R"(["isGripperConnected", 2])"), "value false");
}

// Two clients change two grippers' ids at once: each change holds the list for
// seconds, so that the second starts while its client waits, and is answered
// by its own end, after the first client's wait would have ended.
TEST_F(XmlRpcTwoGrippersTest, TwoSlaveIdChangesAtOnceAreAnsweredAsTheyEnd)
{
    auto other = connect();
    client->send(R"(["updateSlaveId", 9, 5])");
    other->send(R"(["updateSlaveId", 2, 3])");
    EXPECT_EQ(client->answer(), "value true");
    EXPECT_EQ(other->answer(), "value true");
    for (int id : {5, 3})
        EXPECT_EQ(bus.simulator->registerValue(id, 434) & 0xFF, id) << id;
    EXPECT_EQ(call(R"(["isGripperConnected", 5])"), "value true");
    EXPECT_EQ(call(R"(["isGripperConnected", 3])"), "value true");
}

// A change onto the id of the other gripper is answered false, and a change
// of a gripper that is not there fault 10 over XML-RPC ("nak" over the text
// protocol), before anything is written: both grippers stay where they were.
TEST_F(XmlRpcTwoGrippersTest, RefusesSlaveIdChangesOntoAnotherGrippersIdAndOfAnAbsentGripper)
{
    bus.simulator->receivedFrames();
    EXPECT_EQ(call(R"(["updateSlaveId", 9, 2])"), "value false");
    EXPECT_EQ(call(R"(["updateSlaveId", 4, 5])"),
              "fault 10 Cannot find gripper with requested ID Gripper with ID 4 not found");
    TextClient text(bus.textPort());
    EXPECT_EQ(text.set("SID 4"), "nak");
    EXPECT_EQ(text.set("NID 5"), "nak");
    EXPECT_EQ(call(R"(["isGripperConnected", 9])"), "value true");
    EXPECT_EQ(call(R"(["isGripperConnected", 2])"), "value true");
    for (int id : {3, 5})
        EXPECT_EQ(call(R"(["isGripperConnected", )" + QByteArray::number(id) + "]"), "value false") << id;
    for (int id : {9, 2})
        EXPECT_EQ(bus.simulator->registerValue(id, 434), 0x0200 | id) << id;
    for (const QString& frame : bus.simulator->receivedFrames())
        EXPECT_NE(frame.mid(2, 6), "1001ae") << "a write of a slave-id block: " << frame.toStdString();
}

TEST_F(XmlRpcOneGripperTest, AnswersFaultsThroughTheWire)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {R"(["nope"])", "fault 2 unknown function: nope"},
        {R"(["IsGripperConnected", 9])", "fault 2 unknown function: IsGripperConnected"},
        {R"(["activate", [1], true])", "fault 3 Invalid request."},
        {R"(["activate", [9, 2, 3, 4, 9], true])", "fault 3 Invalid request."},
        {R"(["setMaximumCurrent", 9, 2551])", "fault 3 Invalid request."},
        {R"(["isGripperConnected", "9"])", "fault 3 Invalid request."},
        {R"(["isGripperConnected", 9, 9])", "fault 3 Invalid request."},
        {R"(["isGripperConnected"])", "fault 3 Invalid request."},
        {R"(["isGripperActivated", 5])", "fault 10 Cannot find gripper with requested ID Gripper with ID 5 not found"},
        {R"(["configureVacuum", 2, 1, 200, 50, 10])",
         "fault 10 Cannot find gripper with requested ID Gripper with ID 2 not found"},
        {R"(["move", [9], 50.0, 0, [100.0, 0.0, 0.0]])", exceptionFault + "expected 4 limit values, got 3"},
        {R"(["move", [9], 50.0, 0, [150.0, 0.0, 0.0, 85.0]])",
         exceptionFault + "closed norm must be between 0 and 100."},
        {R"(["setMaximumCurrent", 9, 0])", "value true"},
    };
    for (const auto& [request, answer] : cases)
        EXPECT_EQ(call(request), answer) << request.toStdString();

    // A gripper that stops answering never echoes the goto request.
    bus.simulator->setFault(9, "mute");
    EXPECT_EQ(call(R"(["goto", 9, 1])"), exceptionFault + "Timeout while waiting for gripper to match goto request");
}
