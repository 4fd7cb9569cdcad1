#include "DaemonProcess.h"
#include "QtPrinters.h"
#include "StatusTexts.h"
#include "TextClient.h"
#include "WebSocketPeer.h"

#include <QJsonArray>
#include <QTcpServer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The daemon without grippers (the tool port not considered) with a WebSocket port.
class StatusBroadcastClientsTest : public ::testing::Test
{
protected:
    StatusBroadcastClientsTest()
        : ports(freeTcpPorts(3))
        , daemon({"-p", QString::number(ports[0]), "--xp", QString::number(ports[1]), "--wp", QString::number(ports[2])})
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(daemon.waitForLog("Info: Websocket server listening on port " + QByteArray::number(ports[2])));
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "Daemon log:\n" << daemon.standardError().toStdString();
    }

    QJsonObject run(const QString& command, const QStringList& arguments)
    {
        WebSocketPeer peer(QStringList{command, QString::number(ports[2])} + arguments);
        return peer.result();
    }

    QList<int> ports;
    DaemonProcess daemon;
};

} // namespace

TEST_F(StatusBroadcastClientsTest, LogsWhatClientsSayAnswersNothingAndRefusesOversizedInput)
{
    const QJsonObject listened = run("listen", {"--send", "hello", "--seconds", "1.1"});
    EXPECT_EQ(WebSocketPeer::texts(listened), QStringList{noGrippersText});
    EXPECT_GE(WebSocketPeer::received(listened, 0).size(), 2);
    EXPECT_TRUE(daemon.waitForLog("Info: Message received on websocket from:  127.0.0.1 :  hello\r\n"));

    EXPECT_EQ(run("oversize", {"20000"}).value("close").toInt(), 1009);
    // The header limit is 4096 bytes.
    EXPECT_EQ(run("handshake", {"3500", "6000"}).value("statuses").toArray(), QJsonArray({101, 431}));
    EXPECT_EQ(TextClient(ports[0]).get("VER"), "KMB-2.0.0");

    // A clean end after all that (in the sanitizer builds: no fault, no leak).
    daemon.sendSignal(SIGTERM);
    ASSERT_TRUE(daemon.waitForExit(5000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 0);
}

TEST(StatusBroadcastPortTest, KeepsTheOtherPortsServingWhenTheWebSocketPortIsTaken)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    const QList<int> ports = freeTcpPorts(2);
    DaemonProcess daemon({"-p", QString::number(ports[0]), "--xp", QString::number(ports[1]), "--wp",
                          QString::number(holder.serverPort())});
    EXPECT_TRUE(daemon.waitForLog("Critical: Websocket server failed to start listening on port " +
                                  QByteArray::number(holder.serverPort()) + "!"));
    EXPECT_EQ(TextClient(ports[0]).get("VER"), "KMB-2.0.0");
    EXPECT_TRUE(daemon.waitForLog("Info: The WebSocket application event loop has exited"));
}
