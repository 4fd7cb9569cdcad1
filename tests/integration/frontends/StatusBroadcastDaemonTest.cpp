/*
 * Runs the daemon with a WebSocket port over simulated grippers on the tool port, and checks the
 * status texts its WebSocket clients receive. Each fixture first waits until discovery lists every
 * simulated gripper, so every test starts from a known list, and a failing test prints the
 * daemon's log. One test drives gripper 9 over the text port while WebSocket peers record the
 * broadcast, then stops the daemon with SIGTERM and checks its exit, the close codes and the log.
 * The other unplugs and replugs the only gripper and checks that texts keep coming through both
 * changes.
 */
#include "DaemonOnToolPort.h"
#include "QtPrinters.h"
#include "StatusTexts.h"
#include "WaitUntil.h"
#include "WebSocketListener.h"
#include "WebSocketPeer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The spacing, in milliseconds, expected between consecutive status texts to one client.
constexpr int periodMs = 500;
// Texts each client receives at the least: enough intervals that one late
// text moves their mean by little.
constexpr int rhythmTexts = 10;

// The daemon with a WebSocket port over simulated grippers on the tool port.
class StatusBroadcastDaemonTest : public ::testing::Test
{
protected:
    explicit StatusBroadcastDaemonTest(const QList<int>& slaveIds = {9, 2}) : bus(slaveIds, {}, true), slaveIds(slaveIds)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(bus.simulator->isReady());
        TextClient client(bus.textPort());
        // Discovery must have found every simulated gripper before a test starts; both sides of
        // the comparison are built from the same ids, so their order and format agree.
        ASSERT_EQ(client.getUntil("SID", DaemonOnToolPort::slaveIdList(slaveIds), DaemonOnToolPort::discoveryTimeoutMs),
                  DaemonOnToolPort::slaveIdList(slaveIds));
    }

    void TearDown() override
    {
        // The daemon's standard error is printed only when the test has failed.
        if (HasFailure())
            std::cerr << "Daemon log:\n" << bus.daemon.standardError().toStdString();
    }

    QStringList listen(const QStringList& options) const
    {
        // Arguments for a WebSocketPeer: the listen mode and this daemon's WebSocket port first,
        // then the test's own options.
        return QStringList{"listen", QString::number(bus.webSocketPort())} + options;
    }

    DaemonOnToolPort bus;
    QList<int> slaveIds;
};

class OneGripperTest : public StatusBroadcastDaemonTest
{
protected:
    // Only gripper 9 is simulated, so a status text holds one record, and losing that gripper
    // empties the map.
    OneGripperTest() : StatusBroadcastDaemonTest({9}) {}
};

} // namespace

TEST_F(StatusBroadcastDaemonTest, ServesFiftyClientsInRhythmAndStopsWithThemConnected)
{
    TextClient client(bus.textPort());
    ASSERT_EQ(client.set("SPE 255 FOR 0"), "ack");
    ASSERT_EQ(client.set("ACT 1"), "ack");
    ASSERT_EQ(client.getUntil("STA", "3"), "3");
    ASSERT_EQ(client.set("POS 128 GTO 1"), "ack");
    // Waiting for position 128 and object flag 3 makes the first text a peer sees show gripper 9
    // at rest at 128.
    ASSERT_EQ(client.getUntil("POS", "128"), "128");
    ASSERT_EQ(client.getUntil("OBJ", "3"), "3");
    const QString idle2 = gripperRecord(2, false, "0", "0", "0", 0);
    // 50.19607925415039 is position 128 of 255 as a percentage, 128 / 255 * 100, and speed 255
    // shows as 100; gripper 2 stays inactive with zeros.
    const QStringList at128 =
        statusTexts(gripperRecord(9, true, "50.19607925415039", "50.19607925415039", "100", 3), idle2);
    const QStringList at255 = statusTexts(gripperRecord(9, true, "100", "100", "100", 3), idle2);

    // One client sees the simulated grippers' state, then gripper 9 moving in the texts that follow.
    WebSocketPeer one(listen({"--seconds", "0", "--report-after", "2"}));
    // The move to 255 starts only after the peer reports, so its first text shows 128 and its
    // later ones the move.
    ASSERT_TRUE(one.waitForLine("received"));
    ASSERT_EQ(client.set("POS 255"), "ack");
    ASSERT_EQ(client.getUntil("POS", "255"), "255");

    // Fifty at once on several paths, beside a client that never reads; then
    // the daemon stops with all of them connected.
    WebSocketPeer fifty(listen({"--clients", "50", "--paths", "/,/status,/a/b/c?x=1", "--stalled", "1", "--seconds",
                                "0", "--report-after", QString::number(rhythmTexts)}));
    // Up to 30 s for all fifty clients to connect and receive their texts before the daemon is
    // stopped.
    ASSERT_TRUE(fifty.waitForLine("received", 30000));
    QElapsedTimer stopping;
    stopping.start();
    // SIGTERM with 52 connections open, one of which never reads; the daemon must still exit
    // normally with code 0 in under 2 s.
    bus.daemon.sendSignal(SIGTERM);
    ASSERT_TRUE(bus.daemon.waitForExit(5000));
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_EQ(bus.daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bus.daemon.exitCode(), 0);

    const QJsonObject alone = one.result();
    WebSocketPeer::expectRhythm(alone, rhythmTexts, periodMs);
    const QStringList seen = WebSocketPeer::received(alone, 0);
    ASSERT_FALSE(seen.isEmpty());
    // The first text is from before the move, and the last from after gripper 9 reached 255.
    EXPECT_TRUE(at128.contains(seen.first())) << seen.first().toStdString();
    EXPECT_TRUE(at255.contains(seen.last())) << seen.last().toStdString();

    const QJsonObject crowd = fifty.result();
    WebSocketPeer::expectRhythm(crowd, rhythmTexts, periodMs);
    // The crowd connected after the move ended, so each of its texts shows gripper 9 at 255.
    for (const QString& text : WebSocketPeer::texts(crowd))
        EXPECT_TRUE(at255.contains(text)) << text.toStdString();
    // Every client of both peers must be closed with 1001, the WebSocket going-away code.
    for (const QJsonObject& result : {alone, crowd}) {
        for (const QJsonValue& peer : result.value("clients").toArray())
            EXPECT_EQ(peer.toObject().value("close").toInt(), 1001);
    }

    const QByteArray log = bus.daemon.standardError();
    for (const char* line : {"Info: Broadcast thread has been stopped.",
                             "Info: The WebSocket application event loop has exited",
                             "Info: Exiting GripperList main thread loop"})
        EXPECT_TRUE(log.contains(line)) << line;
    // 52 connections: the lone client, the fifty, and the stalled one, each opened and closed
    // exactly once.
    EXPECT_EQ(log.count("Info: Connection open on websocket from:  127.0.0.1"), 52);
    EXPECT_EQ(log.count("Info: Connection closed on websocket from:  127.0.0.1"), 52);
}

TEST_F(OneGripperTest, KeepsBroadcastingWhileTheGripperIsUnplugged)
{
    const QString present = statusText(gripperRecord(9, false, "0", "0", "0", 0));
    WebSocketListener listener(bus.webSocketPort());
    ASSERT_TRUE(listener.waitForOpen());
    ASSERT_TRUE(waitUntil([&] { return listener.texts.contains(present); }));

    bus.simulator->vanish();
    // Within the discovery time-out, the latest text must become the empty map while the gripper
    // is gone, then its record again once it reappears.
    EXPECT_TRUE(waitUntil([&] { return listener.texts.last() == noGrippersText; }, DaemonOnToolPort::discoveryTimeoutMs));
    bus.simulator->reappear();
    EXPECT_TRUE(waitUntil([&] { return listener.texts.last() == present; }, DaemonOnToolPort::discoveryTimeoutMs));
    // And goes on: a few more texts, however late a busy machine makes any one of them.
    const int before = listener.texts.size();
    // Six periods, 3000 ms, for two more texts that normally take about 1000 ms, so one late text
    // on a busy machine does not fail the test.
    EXPECT_TRUE(waitUntil([&] { return listener.texts.size() >= before + 2; }, 6 * periodMs));
}
