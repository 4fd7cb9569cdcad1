// The daemon's XML-RPC port while its main thread is held by goto waits,
// which block it without processing events until the gripper echoes the
// request, and clients that shut down their sending side after their call.
#include "RawHttpConnection.h"
#include "XmlRpcDaemonFixture.h"

#include <QRegularExpression>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QByteArray nine = param("<i4>9</i4>");

QByteArray gotoCall(bool on)
{
    return post(methodCall("goto", nine + param(on ? "<i4>1</i4>" : "<i4>0</i4>")));
}

class XmlRpcBusyDaemonTest : public XmlRpcDaemonFixture
{
protected:
    XmlRpcBusyDaemonTest() : XmlRpcDaemonFixture({9}) {}

    // The calls of a method that the daemon has carried out, by its log.
    int carriedOut(const char* method)
    {
        const QRegularExpression line(QStringLiteral("Processing Xml Rpc request: +\"?%1\"?\\r?\\n").arg(method));
        int count = 0;
        for (auto match = line.globalMatch(QString::fromUtf8(bus.daemon.standardError())); match.hasNext(); match.next())
            ++count;
        return count;
    }
};

} // namespace

// Forty clients each send one whole goto at once, asking in turn for the
// goto on and off, to a gripper that answers every Modbus request 110 ms
// late: a goto that changes the gripper's goto holds the main thread until the
// gripper echoes it. Every call is carried out, and every one answered.
TEST_F(XmlRpcBusyDaemonTest, AnswersEveryGotoOfFortyClientsToAGripperThatAnswersLate)
{
    constexpr int clientCount = 40;
    bus.simulator->setDelay(9, 110);
    std::vector<std::unique_ptr<RawHttpConnection>> connections;
    for (int i = 0; i < clientCount; ++i)
        connections.push_back(std::make_unique<RawHttpConnection>(bus.xmlRpcPort(), 60000));
    std::vector<QByteArray> answers(clientCount);
    std::atomic<int> running{clientCount};
    std::vector<std::thread> clients;
    for (int i = 0; i < clientCount; ++i) {
        clients.emplace_back([&, i] {
            connections[i]->send(gotoCall(i % 2 == 0));
            answers[i] = connections[i]->receiveUntilClosed();
            --running;
        });
    }
    while (running > 0)
        bus.daemon.collectLogFor(50);
    for (std::thread& client : clients)
        client.join();
    for (int i = 0; i < clientCount; ++i)
        EXPECT_TRUE(answers[i].startsWith("HTTP/1.1 200 OK\r\n") && answers[i].contains("</methodResponse>")) << i;
    EXPECT_EQ(carriedOut("goto"), clientCount);
}

// A client that sends its call and then shuts down its sending side, as nc -N
// does, still reads: a quick call and one that waits for the gripper (an
// activation, in a nested event loop) are answered, twenty times each.
TEST_F(XmlRpcBusyDaemonTest, AnswersAClientThatHalfClosesAfterItsCall)
{
    const struct
    {
        const char* method;
        QByteArray request;
    } calls[] = {
        {"isGripperConnected", post(methodCall("isGripperConnected", nine))},
        {"activate", post(methodCall("activate", param("<array><data><value><i4>9</i4></value></data></array>") +
                                                     param("<boolean>1</boolean>")))},
    };
    for (const auto& call : calls) {
        for (int round = 0; round < 20; ++round) {
            RawHttpConnection connection(bus.xmlRpcPort());
            connection.send(call.request);
            connection.shutdownWrite();
            EXPECT_TRUE(connection.receiveUntilClosed().contains("<boolean>1</boolean>")) << call.method << round;
            bus.daemon.collectLogFor(0);
        }
    }
}
