/*
 * Tests the WebSocket layer under the status broadcast, and the broadcaster itself. A WebSocket
 * application runs on the test's own thread with every connection subscribed to one topic. Its
 * tests check how much it keeps for a client that never reads, and how it pings and then closes an
 * idle client. The driver's server is started on a port that is already taken, to check that it
 * keeps running and logs each step. The last fixture starts a server on a free port beside a
 * service over the simulated bus, and drives GripperStatusBroadcaster both through its thread and
 * by direct passes, including a pass in which a gripper leaves.
 */
#include "../control/ServiceOnSimulatedBus.h"
#include "DriverGripperWebSocketServer.h"
#include "GripperNotFoundException.h"
#include "GripperStatusBroadcaster.h"
#include "GripperStatusDtoFactory.h"
#include "GrippersStatusDtoFactory.h"
#include "KernelQueues.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "SilentWebSocketClient.h"
#include "StatusTexts.h"
#include "WaitUntil.h"
#include "WebSocketApplication.h"
#include "WebSocketBytes.h"
#include "WebSocketListener.h"
#include "qt/TcpListener.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A WebSocket application on the test's own thread, with every connection subscribed to "t".
class WebSocketApplicationTest : public ::testing::Test
{
protected:
    // The handlers are set before listening, so the first connection already counts as opened and
    // joins topic "t"; the caller's limits, such as an idle time-out, are kept.
    void start(const WebSocketBehavior& limits = {})
    {
        WebSocketBehavior behavior = limits;
        behavior.open = [this](QWebSocket* connection) {
            ++opened;
            application.subscribe(connection, QStringLiteral("t"));
        };
        behavior.message = [](QWebSocket*, const QByteArray&) {};
        behavior.close = [this](QWebSocket*) { ++closed; };
        application.setBehavior(behavior);
        // Port 0 lets the system choose a free port, which is read back from the acceptor for the
        // clients.
        const TcpListener* acceptor = application.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(acceptor, nullptr);
        port = acceptor->serverPort();
    }

    WebSocketApplication application;
    quint16 port = 0;
    // Counted by the handlers on this thread; tests wait on them to know the application has seen
    // a connection open or close.
    int opened = 0;
    int closed = 0;
};

} // namespace

TEST_F(WebSocketApplicationTest, DropsTextsForAClientThatDoesNotReadWhileOthersGetEveryOne)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "one thread moving megabytes: slow under ThreadSanitizer, and AddressSanitizer covers it";
#endif
    start();
    SilentWebSocketClient stalled(port);
    ASSERT_TRUE(stalled.isConnected());
    WebSocketListener reader(port, QStringLiteral("/reader"));
    // Both connections must be open in the application before publishing, or the first texts could
    // miss one of them.
    ASSERT_TRUE(waitUntil([&] { return opened == 2; }));

    // The application keeps one text over its 64 KiB for the stalled client,
    // the kernel a send buffer of a few dozen KiB, and the client's own
    // receive buffer (4 KiB asked, 8 KiB granted) a few texts: about 128 KiB
    // in all, however long it stalls.
    const QString text(2048, QLatin1Char('s'));
    constexpr qint64 bound = 128 * 1024;
    // 192 texts of 2048 bytes, 3 * 131072 / 2048, are about 384 KiB in all, three times what the
    // stalled path can hold, so texts must be dropped for it.
    const int count = static_cast<int>(3 * bound / text.size());
    for (int i = 0; i < count; ++i) {
        application.publish(QStringLiteral("t"), text);
        // Each publish waits for the reader to have that text before the next one, so the reader
        // gets every text while the stalled client falls further behind.
        ASSERT_TRUE(waitUntil([&] { return reader.texts.size() == i + 1; })) << i;
    }
    // Bytes the kernel still holds on the connection between the server port and the stalled
    // client.
    const qint64 kernelQueue = kernelSendQueue(port, stalled.localPort());
    EXPECT_GT(kernelQueue, 0);
    EXPECT_LE(kernelQueue, 40 * 1024);

    // Reads what the application still has for it, while its event loop runs.
    bool ended = false;
    // -1 marks a drain that has not finished; atomic because the drainer thread writes it while
    // this thread polls it.
    std::atomic<qint64> received{-1};
    // Draining on its own thread leaves this thread free to run the application's event loop,
    // which must keep sending while the client reads.
    std::thread drainer([&] { received = stalled.drain(300, &ended).size(); });
    EXPECT_TRUE(waitUntil([&] { return received >= 0; }, 20000));
    drainer.join();
    // The connection stays open, and the client gets more than 64 KiB but less than the 128 KiB
    // bound, so the dropped texts never reached it.
    EXPECT_FALSE(ended);
    EXPECT_GT(received, 65536);
    EXPECT_LT(received, bound);
}

TEST_F(WebSocketApplicationTest, PingsAnIdleClientAndClosesItWhenNoAnswerComes)
{
    WebSocketBehavior limits;
    // With an 800 ms idle time-out, the silent client must be closed between 700 and 2500 ms after
    // it opened.
    limits.idleTimeout = std::chrono::milliseconds(800);
    start(limits);
    WebSocketListener answering(port);
    ASSERT_TRUE(answering.waitForOpen());
    SilentWebSocketClient silent(port);
    ASSERT_TRUE(waitUntil([&] { return opened == 2; }));
    QElapsedTimer sinceOpen;
    sinceOpen.start();

    // The silent client gets pinged, does not answer, and is sent a close
    // frame at the time-out before its connection ends.
    bool ended = false;
    QByteArray received;
    // The silent client is read on another thread so that this thread's event loop can send the
    // ping and the close.
    std::thread reader([&] { received = silent.drain(3000, &ended); });
    EXPECT_TRUE(waitUntil([&] { return closed == 1; }, 3000));
    reader.join();
    EXPECT_TRUE(ended);
    EXPECT_GE(sinceOpen.elapsed(), 700);
    EXPECT_LT(sinceOpen.elapsed(), 2500);
    // Everything after the upgrade answer must be exactly two server frames: a ping (opcode 0x9),
    // then a close (opcode 0x8) with its payload.
    const QList<ServerFrame> frames = serverFrames(afterUpgradeAnswer(received));
    ASSERT_EQ(frames.size(), 2) << received.toHex().toStdString();
    EXPECT_EQ(frames[0].opcode, 0x9);
    EXPECT_EQ(frames[1].opcode, 0x8);
    EXPECT_EQ(frames[1].payload, "\x03\xe9Idle time-out");

    // The client that answers the pings stays through several time-outs.
    QTest::qWait(2000);
    EXPECT_EQ(answering.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(closed, 1);
}

TEST(DriverGripperWebSocketServerTest, RunsOnWithoutClientsWhenThePortIsTaken)
{
    // Holds a port, so the server's attempt to listen on it fails.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    LogCapture log;
    {
        // The server is destroyed at the end of this scope, so its thread's last line is in the
        // log before the messages are compared.
        DriverGripperWebSocketServer server(holder.serverPort());
        server.startServer();
        EXPECT_TRUE(log.contains(QStringLiteral("Critical: Websocket server failed to start listening on port %1!")
                                     .arg(holder.serverPort())));
        // Broadcasting with no listening socket and starting a second time are both accepted; the
        // second start only logs a warning.
        server.broadcastMessage("dropped");
        server.startServer();
        EXPECT_TRUE(log.contains("Warning: Cannot start the web socket server thread as it is already started"));
    }
    // The server thread's last lines and the second start's warning come in either order.
    QStringList expected = {"Info: Starting WebSocket server thread",
                                  QStringLiteral("Critical: Websocket server failed to start listening on port %1!")
                                      .arg(holder.serverPort()),
                                  "Info: Started the WebSocket application event loop",
                                  "Warning: Cannot start the web socket server thread as it is already started",
                                  "Info: The WebSocket application event loop has exited"};
    QStringList seen = log.messages();
    // Both lists are sorted because the thread's lines and the warning come in either order; each
    // line must still appear exactly once, with no others.
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

namespace {

// The records of the simulated grippers 9 and 2, published by a server on a free port.
class StatusBroadcastTest : public ServiceOnSimulatedBus
{
protected:
    void SetUp() override
    {
        ServiceOnSimulatedBus::SetUp();
        if (HasFatalFailure())
            return;
        // Shares the fixture's service without owning it: the no-op deleter leaves deletion to the
        // fixture, which must outlive every factory built from it.
        sharedService = std::shared_ptr<Gripper::GripperService>(service.get(), [](Gripper::GripperService*) {});
        server = std::make_shared<DriverGripperWebSocketServer>(0);
        server->startServer();
        // The server was started on port 0, so its port is learned only from this log line; the
        // last matching line wins.
        const QRegularExpression listening("Info: Websocket server listening on port (\\d+) !");
        for (const QString& line : log.messages()) {
            if (listening.match(line).hasMatch())
                port = static_cast<quint16>(listening.match(line).captured(1).toInt());
        }
        ASSERT_NE(port, 0) << logText().toStdString();
    }

    std::shared_ptr<Gripper::GrippersStatusDtoFactory> grippersFactory(
        const std::shared_ptr<Gripper::GripperStatusDtoFactory>& gripperFactory)
    {
        return std::make_shared<Gripper::GrippersStatusDtoFactory>(sharedService, gripperFactory);
    }

    std::shared_ptr<Gripper::GripperService> sharedService;
    std::shared_ptr<DriverGripperWebSocketServer> server;
    quint16 port = 0;
};

// A gripper leaves the list after the pass has taken the ids, on the given call.
class VanishingGripperFactory : public Gripper::GripperStatusDtoFactory
{
public:
    VanishingGripperFactory(const std::shared_ptr<Gripper::GripperService>& service, int vanishingCall)
        : GripperStatusDtoFactory(service), vanishingCall(vanishingCall)
    {
    }

    std::shared_ptr<GripperStatusDto> getCurrentGripperStatus(int slaveId) override
    {
        // Calls are counted across passes. With two grippers a pass and vanishingCall 3, calls 1
        // and 2 make the first pass, and the second pass's first call throws.
        if (++calls == vanishingCall)
            throw Gripper::GripperNotFoundException(slaveId);
        return GripperStatusDtoFactory::getCurrentGripperStatus(slaveId);
    }

private:
    const int vanishingCall;
    int calls = 0;
};

} // namespace

TEST_F(StatusBroadcastTest, PublishesTheStatusOfEveryGripperEachPeriod)
{
    ASSERT_TRUE(service->activateAndWait({9}, false));
    service->setSpeedRequest(9, 255);
    service->setForceRequest(9, 0);
    service->setPositionRequestAndWaitUntilSet(9, 128, waitMs);
    service->setGotoRequest(9, true);
    // Waiting for position 128 and object flag 3 makes every text checked below show gripper 9 at
    // rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->getPosition(9) == 128 && service->getObjectFlag(9) == 3; }, waitMs));

    WebSocketListener client(port, QStringLiteral("/any/path"));
    ASSERT_TRUE(client.waitForOpen());
    constexpr int periodMs = 100;
    auto broadcaster = std::make_unique<Gripper::GripperStatusBroadcaster>(
        grippersFactory(std::make_shared<Gripper::GripperStatusDtoFactory>(sharedService)), server, periodMs);
    broadcaster->startBroadCast();
    // The second start must only log that the thread is already running.
    broadcaster->startBroadCast();
    ASSERT_TRUE(waitUntil([&] { return client.texts.size() >= 3; }));
    for (const QString& text : client.texts) {
        // 128 of 255 shows as 50.19607925415039 per cent and speed 255 as 100; either order of the
        // two records is accepted.
        EXPECT_TRUE(statusTexts(gripperRecord(9, true, "50.19607925415039", "50.19607925415039", "100", 3),
                                gripperRecord(2, false, "0", "0", "0", 0))
                        .contains(text))
            << text.toStdString();
    }

    QElapsedTimer stopping;
    stopping.start();
    broadcaster->stopBroadCast();
    // Stop must return within 200 ms; the second stop only logs that the thread is already
    // stopped.
    EXPECT_LT(stopping.elapsed(), 2 * periodMs);
    broadcaster->stopBroadCast();
    for (const char* line : {"Warning: Cannot start the broadcast thread as it is already running",
                             "Info: Broadcast thread running!", "Info: Broadcast thread is exiting...",
                             "Info: Broadcast thread has been stopped.",
                             "Info: Broadcast thread will not be stopped as it already is stopped"})
        EXPECT_TRUE(log.contains(line)) << line;

    // Shut-down as the daemon does it: the broadcaster restarted, then
    // destroyed, then the server, with the client still connected.
    broadcaster->startBroadCast();
    const int received = client.texts.size();
    // A new text proves the restarted thread is publishing when the broadcaster is destroyed.
    ASSERT_TRUE(waitUntil([&] { return client.texts.size() > received; }));
    // Destroyed in the daemon's order, broadcaster before server; the server's end must then close
    // the client with the going-away code.
    broadcaster.reset();
    server.reset();
    EXPECT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_TRUE(log.contains("Info: The WebSocket application event loop has exited"));
}

TEST_F(StatusBroadcastTest, SendsNothingInAPeriodInWhichAGripperLeft)
{
    WebSocketListener client(port);
    ASSERT_TRUE(client.waitForOpen());
    // Waits until the server has logged the client, so the first pass already has it to publish
    // to.
    ASSERT_TRUE(waitUntil([&] { return log.contains("Info: Connection open on websocket from:  127.0.0.1"); }));
    // Two grippers a pass: the first gripper of the second pass has gone.
    Gripper::GripperStatusBroadcaster broadcaster(
        grippersFactory(std::make_shared<VanishingGripperFactory>(sharedService, 3)), server, 0);
    for (int pass = 0; pass < 3; ++pass)
        broadcaster.broadcastStatus();

    // Passes 1 and 3 each send a text; pass 2, which lost a gripper, sends nothing.
    EXPECT_TRUE(waitUntil([&] { return client.texts.size() == 2; }));
    // A further 100 ms shows that no late text arrives for the second pass.
    QTest::qWait(100);
    EXPECT_EQ(client.texts.size(), 2);
    // The only warning names gripper 2, the id whose status lookup threw.
    EXPECT_EQ(log.messages().filter("Warning: ").join('\n'),
              "Warning: One of the gripper that was present during status broadcast was removed ( Gripper with ID 2 "
              "not found ). Message will not be broadcasted.");
}
