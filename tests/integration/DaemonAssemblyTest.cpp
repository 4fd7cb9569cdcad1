#include "DaemonProcess.h"
#include "QtPrinters.h"
#include "TextClient.h"

#include <QTcpServer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr int exitTimeoutMs = 10000;

QStringList portArguments(const QList<int>& ports)
{
    return {"-p", QString::number(ports[0]), "--xp", QString::number(ports[1])};
}

} // namespace

// Without the tool port and without serial adapters no gripper can be found.
TEST(DaemonAssemblyTest, ServesTheTextPortWithoutGrippersAndStopsItsListThreadOnSigterm)
{
    const QList<int> ports = freeTcpPorts(2);
    DaemonProcess daemon(portArguments(ports));
    TextClient client(ports[0]);
    ASSERT_TRUE(client.isConnected()) << daemon.standardError().toStdString();
    EXPECT_EQ(client.get("DRI"), "SCANNING");
    EXPECT_EQ(client.get("SID"), "[]");
    EXPECT_EQ(client.get("POS"), "?");
    EXPECT_EQ(client.set("POS 100"), "ack");
    EXPECT_TRUE(daemon.waitForLog("Info: Scanning all available ports to detect Gripper presence..."));

    daemon.sendSignal(SIGTERM);
    ASSERT_TRUE(daemon.waitForExit(exitTimeoutMs));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 0);
    EXPECT_TRUE(daemon.standardError().contains("Info: Exiting GripperList main thread loop"));
}

TEST(DaemonAssemblyTest, EndsWithAFatalLogWhenTheTextPortIsTaken)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const int port = holder.serverPort();
    DaemonProcess daemon(portArguments({port, freeTcpPorts(1)[0]}));
    ASSERT_TRUE(daemon.waitForExit(exitTimeoutMs));
    EXPECT_TRUE(daemon.standardError().contains("Info: Starting server on port " + QByteArray::number(port)));
    EXPECT_TRUE(daemon.standardError().contains("Fatal: Unable to start the server on port " + QByteArray::number(port)));
    EXPECT_FALSE(daemon.exitStatus() == QProcess::NormalExit && daemon.exitCode() == 0);
}
