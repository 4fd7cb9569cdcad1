// Calls that wait in a nested event loop of the daemon (an activation that the
// gripper does not confirm yet) while other XML-RPC and text-protocol clients
// are served, and a client that leaves during such a wait.
#include "XmlRpcDaemonFixture.h"

namespace {

const QByteArray activateNine =
    "<?xml version=\"1.0\"?><methodCall><methodName>activate</methodName><params>"
    "<param><value><array><data><value><i4>9</i4></value></data></array></value></param>"
    "<param><value><boolean>1</boolean></value></param></params></methodCall>";

class XmlRpcReentranceTest : public XmlRpcDaemonFixture
{
protected:
    XmlRpcReentranceTest() : XmlRpcDaemonFixture({9, 2}) {}

    // Waits until the daemon has asked gripper 9 to activate for the count-th time.
    bool waitsForGripperNine(int count)
    {
        return bus.daemon.waitForLog("Requesting gripper with ID   9  to activate...", 10000, count);
    }
};

} // namespace

TEST_F(XmlRpcReentranceTest, AnswersOthersWhileACallWaitsAndServesOnWhenItsClientLeaves)
{
    // Gripper 9 stops reporting its activation, so that an activation of it waits.
    bus.simulator->setFault(9, "inactive");
    auto waiting = connect();
    waiting->send(R"(["activate", [9], true])");
    ASSERT_TRUE(waitsForGripperNine(1));

    EXPECT_EQ(call(R"(["isGripperConnected", 9])"), "value true");
    EXPECT_EQ(call(R"(["activate", [2], true])"), "value true");
    EXPECT_EQ(call(R"(["setForce", [9, 2], 100.0])"), "value true");
    EXPECT_LT(uninvolvedAnswerMs(), promptAnswerMs);
    TextClient text(bus.textPort());
    EXPECT_EQ(text.get("SID"), "[2, 9]");
    EXPECT_EQ(text.set("SID 2"), "ack");
    EXPECT_EQ(text.getUntil("STA", "3"), "3");

    bus.simulator->setFault(9, "none");
    EXPECT_EQ(waiting->answer(), "value true");

    // Once more, with a client that leaves while its call waits.
    bus.simulator->setFault(9, "inactive");
    TextClient leaver(bus.xmlRpcPort());
    leaver.send("POST /RPC2 HTTP/1.1\r\nContent-Length: " + QByteArray::number(activateNine.size()) + "\r\n\r\n" +
                activateNine);
    ASSERT_TRUE(waitsForGripperNine(2));
    leaver.resetConnection();
    ASSERT_TRUE(bus.daemon.waitForLog("Socket connection was closed before response was written!"));

    bus.simulator->setFault(9, "none");
    ASSERT_TRUE(bus.daemon.waitForLog("HttpResponse::end() Cannot write end after connection has closed."));
    EXPECT_EQ(call(R"(["isGripperActivated", 9])"), "value true");
    EXPECT_EQ(call(R"(["scanBlocking"])"), R"(value "[2,9]")");
    EXPECT_EQ(text.get("VER"), "KMB-2.0.0");
    EXPECT_FALSE(bus.daemon.standardError().contains("AddressSanitizer"));
}
