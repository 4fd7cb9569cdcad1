#include "ClientSockets.h"
#include "DaemonProcess.h"
#include "QtPrinters.h"
#include "TextClient.h"

#include <QTcpServer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

namespace {

// A client that sends without reading, with a small receive buffer so that the
// kernel holds few of its answers.
class NonReadingClient
{
public:
    explicit NonReadingClient(int port)
        : descriptor(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const int receiveBuffer = 4096;
        ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        connected = connectToLoopback(descriptor, static_cast<quint16>(port)) == 0;
        ::fcntl(descriptor, F_SETFL, O_NONBLOCK);
    }

    ~NonReadingClient()
    {
        ::close(descriptor);
    }

    // Sends as much of the bytes as the peer takes before it stops taking them for stallMs.
    qint64 sendUntilStalled(const QByteArray& bytes, int stallMs)
    {
        qint64 sent = 0;
        pollfd writable{descriptor, POLLOUT, 0};
        while (sent < bytes.size() && ::poll(&writable, 1, stallMs) == 1) {
            const ssize_t written = ::send(descriptor, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (written < 0 && errno != EAGAIN)
                break;
            sent += std::max<ssize_t>(written, 0);
        }
        return sent;
    }

    // A receive buffer of the usual size, for reading what the daemon held back:
    // with the small one, a busy machine can slow the window updates to a few
    // per second, and reading the answers to hours.
    void growReceiveBuffer()
    {
        const int receiveBuffer = 1024 * 1024;
        ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }

    // Reads until done(what arrived) holds or nothing arrives for timeoutMs.
    QByteArray receive(const std::function<bool(const QByteArray&)>& done, int timeoutMs)
    {
        QByteArray received;
        char chunk[65536];
        pollfd readable{descriptor, POLLIN, 0};
        while (!done(received) && ::poll(&readable, 1, timeoutMs) == 1) {
            const ssize_t size = ::recv(descriptor, chunk, sizeof chunk, 0);
            if (size <= 0)
                break;
            received.append(chunk, static_cast<int>(size));
        }
        return received;
    }

    bool connected = false;

private:
    int descriptor;
};

} // namespace

// Without holding such a client back, the daemon would keep every answer it
// cannot send: about 10 MB here.
TEST(DaemonAssemblyTest, HoldsBackAClientThatDoesNotTakeItsAnswersAndLosesNoCommand)
{
    const QList<int> ports = freeTcpPorts(2);
    DaemonProcess daemon(portArguments(ports));
    ASSERT_EQ(TextClient(ports[0]).get("VER"), "KMB-2.0.0");
    const qint64 residentBefore = daemon.residentKilobytes();

    NonReadingClient client(ports[0]);
    ASSERT_TRUE(client.connected);
    const QByteArray command = "GET VER\n";
    const qint64 sent = client.sendUntilStalled(command.repeated(1024 * 1024), 1000);
    EXPECT_LT(daemon.residentKilobytes() - residentBefore, 4 * 1024);

    // Where a read ends right in front of a line end, that GET is answered bare: count the values.
    const qint64 commands = sent / command.size();
    const QByteArray value = "KMB-2.0.0";
    qint64 values = 0;
    int scanned = 0;
    client.growReceiveBuffer();
    client.receive(
        [&](const QByteArray& received) {
            for (int at = received.indexOf(value, scanned); at >= 0; at = received.indexOf(value, scanned)) {
                ++values;
                scanned = at + value.size();
            }
            scanned = std::max(scanned, received.size() - value.size() + 1);
            return values >= commands;
        },
        exitTimeoutMs);
    EXPECT_EQ(values, commands);
}
