/*
 * Integration tests of the socket wrappers against a real loopback QTcpServer. A plain VkTcpSocket
 * connects, receives and sends bytes, and sees the peer close. A VkTcpSocketClient built with a
 * VkTimer and the 50 ms interval retries until the server listens, retries again after a drop, and
 * stops on close(). VkTcpServer relays newConnection. Each test picks whether listen() runs before
 * or after the client starts, which decides whether the first attempt can succeed, and accepted()
 * takes the server's end of each connection.
 */
#include "LogCapture.h"
#include "TextClient.h"
#include "WaitUntil.h"
#include "devices/VkTcpServer.h"
#include "devices/VkTcpSocketClient.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Retry period of the reconnecting clients; tests wait three of them, 150 ms, to show that no
// further attempt or connection comes.
constexpr std::chrono::milliseconds interval{50};

// A loopback server on a port of its own that can go away and come back.
class TcpSocketClassesTest : public testing::Test
{
protected:
    // The fixture never listens by itself, so a test can let a client fail against the closed port
    // first and call this later.
    bool listen() { return server.listen(QHostAddress::LocalHost, static_cast<quint16>(port)); }

    // The server's end of the next connection.
    QTcpSocket* accepted()
    {
        // Gives nullptr when waitUntil gives up, which the tests turn into an assertion failure
        // instead of a dereference.
        return waitUntil([this] { return server.hasPendingConnections(); }) ? server.nextPendingConnection() : nullptr;
    }

    // The QTcpSocket is owned by the wrapper from here on.
    std::unique_ptr<VkTcpSocket> newSocket() { return std::make_unique<VkTcpSocket>(std::make_unique<QTcpSocket>()); }

    std::unique_ptr<VkTcpSocketClient> reconnectingClient()
    {
        // Passing a timer and interval is what makes the client reconnect; it targets the fixture
        // port whether or not the server listens yet.
        return std::make_unique<VkTcpSocketClient>(newSocket(), std::make_unique<VkTimer>(), interval, "127.0.0.1",
                                                   port);
    }

    // QStringList::filter matches substrings case-sensitively, so this counts every captured line
    // containing text.
    int countLines(const LogCapture& log, const QString& text) const { return log.messages().filter(text).size(); }

    // Taken once per test before the server exists, so a client can aim at it while nothing
    // listens.
    const int port = freeTcpPorts(1).first();
    QTcpServer server;
};

TEST_F(TcpSocketClassesTest, TheSocketConnectsCarriesDataAndSeesThePeerClose)
{
    ASSERT_TRUE(listen());
    VkTcpSocket socket(std::make_unique<QTcpSocket>());
    QSignalSpy connected(&socket, &VkTcpSocket::connected);
    QSignalSpy disconnected(&socket, &VkTcpSocket::disconnected);
    socket.connectToHost("127.0.0.1", port);
    EXPECT_TRUE(socket.isTryingToConnect());
    EXPECT_TRUE(socket.waitForConnected(3000));
    EXPECT_TRUE(socket.isConnected());
    QTcpSocket* peer = accepted();
    ASSERT_NE(peer, nullptr);

    peer->write("0123456789");
    peer->flush();
    EXPECT_TRUE(socket.waitForAllBytesReceived(10, 3, 1000));
    peer->write("ab");
    peer->flush();
    // Nothing has been read yet, so the two writes pile up to 10 + 2 = 12 bytes.
    ASSERT_TRUE(waitUntil([&] { return socket.bytesAvailable() == 12; }));
    QElapsedTimer clock;
    clock.start();
    // With 12 bytes buffered against the 10 expected, the call returns false well before its 100
    // ms, so an excess ends the wait at once.
    EXPECT_FALSE(socket.waitForAllBytesReceived(10, 3, 100));
    EXPECT_LT(clock.elapsed(), 100);
    // Neither wait consumed data; all twelve bytes are still buffered.
    EXPECT_EQ(socket.readAll(), QByteArray("0123456789ab"));

    EXPECT_EQ(socket.write("xyz", 3), 3);
    EXPECT_TRUE(socket.waitForBytesWritten(1000));
    ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() == 3; }));

    peer->close();
    ASSERT_TRUE(disconnected.wait(3000));
    EXPECT_FALSE(socket.isConnected());
    // The disconnect does not produce a second connected signal.
    EXPECT_EQ(connected.count(), 1);
}

TEST_F(TcpSocketClassesTest, DestroyingTheSocketHangsUp)
{
    ASSERT_TRUE(listen());
    auto socket = newSocket();
    socket->connectToHost("127.0.0.1", port);
    ASSERT_TRUE(socket->waitForConnected(3000));
    QTcpSocket* peer = accepted();
    ASSERT_NE(peer, nullptr);
    QSignalSpy peerGone(peer, &QTcpSocket::disconnected);
    // Destroying the wrapper also destroys the QTcpSocket it owns, and the server side sees the
    // connection end.
    socket.reset();
    EXPECT_TRUE(peerGone.wait(3000));
}

TEST_F(TcpSocketClassesTest, AReconnectingClientTriesEachIntervalUntilTheServerAccepts)
{
    LogCapture log;
    auto client = reconnectingClient();
    // Reconnecting is known from construction alone, before any attempt.
    EXPECT_TRUE(client->isReconnecting());
    QSignalSpy connected(client.get(), &VkTcpSocketClient::connected);
    client->connectToHost();
    // Exact text of the line logged per attempt, double spaces included; three of them show
    // retries while the port is closed.
    const QString attempt = QStringLiteral("Info: VkTcpSocketClient::connectToHost() on  127.0.0.1 : %1").arg(port);
    ASSERT_TRUE(waitUntil([&] { return countLines(log, attempt) >= 3; }));

    ASSERT_TRUE(listen());
    ASSERT_TRUE(connected.wait(3000));
    EXPECT_EQ(countLines(log, QStringLiteral("Info: VkTcpSocketClient::onConnected(): Connected on  127.0.0.1 . %1 .")
                                  .arg(port)),
              1);
    const int attempts = countLines(log, attempt);
    // No attempt is logged for three intervals after connecting, so a success stops the retries.
    EXPECT_FALSE(waitUntil([&] { return countLines(log, attempt) > attempts; }, 3 * interval.count()));
}

TEST_F(TcpSocketClassesTest, AReconnectingClientComesBackAfterTheServerDropsIt)
{
    ASSERT_TRUE(listen());
    auto client = reconnectingClient();
    QSignalSpy connected(client.get(), &VkTcpSocketClient::connected);
    QSignalSpy disconnected(client.get(), &VkTcpSocketClient::disconnected);
    QSignalSpy readyRead(client.get(), &VkTcpSocketClient::readyRead);
    client->connectToHost();
    QTcpSocket* peer = accepted();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));
    peer->write("x");
    ASSERT_TRUE(readyRead.wait(3000));

    QElapsedTimer clock;
    clock.start();
    peer->close();
    ASSERT_TRUE(waitUntil([&] { return connected.count() == 2; }));
    // The reconnect waits about one interval after the drop rather than starting at once; 5 ms of
    // slack covers timer granularity.
    EXPECT_GE(clock.elapsed(), interval.count() - 5);
    EXPECT_EQ(disconnected.count(), 1);
    // The second connection is a new one pending on the server.
    EXPECT_NE(accepted(), nullptr);
}

TEST_F(TcpSocketClassesTest, AClientWithoutTimerStaysDisconnected)
{
    ASSERT_TRUE(listen());
    VkTcpSocketClient client(newSocket(), "127.0.0.1", port);
    EXPECT_FALSE(client.isReconnecting());
    EXPECT_FALSE(client.shouldRetryConnection());
    QSignalSpy disconnected(&client, &VkTcpSocketClient::disconnected);
    client.connectToHost();
    QTcpSocket* peer = accepted();
    ASSERT_NE(peer, nullptr);
    peer->close();
    ASSERT_TRUE(disconnected.wait(3000));
    // Without a timer the dropped client never comes back within 150 ms.
    EXPECT_FALSE(waitUntil([this] { return server.hasPendingConnections(); }, 3 * interval.count()));
}

TEST_F(TcpSocketClassesTest, CloseEndsTheReconnectionCycle)
{
    ASSERT_TRUE(listen());
    auto client = reconnectingClient();
    QSignalSpy connected(client.get(), &VkTcpSocketClient::connected);
    client->connectToHost();
    ASSERT_NE(accepted(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));
    client->close();
    // After close() no retry reaches the server, though the reconnect timer was running.
    EXPECT_FALSE(waitUntil([this] { return server.hasPendingConnections(); }, 3 * interval.count()));

    client->connectToHost();
    // An explicit connectToHost starts the client again.
    EXPECT_NE(accepted(), nullptr);
}

TEST_F(TcpSocketClassesTest, CloseRightAfterAWriteStaysClosedUntilConnectToHost)
{
    ASSERT_TRUE(listen());
    auto socket = newSocket();
    VkTcpSocket& written = *socket;
    VkTcpSocketClient client(std::move(socket), std::make_unique<VkTimer>(), interval, "127.0.0.1", port);
    QSignalSpy connected(&client, &VkTcpSocketClient::connected);
    QSignalSpy disconnected(&client, &VkTcpSocketClient::disconnected);
    client.connectToHost();
    ASSERT_NE(accepted(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return connected.count() == 1; }));

    // The bytes are still unsent when close() returns: the socket ends the
    // connection only once they are out.
    written.write(QByteArray(64 * 1024, 'x'));
    client.close();
    EXPECT_TRUE(waitUntil([&] { return disconnected.count() == 1; }));
    // The disconnect comes only after the bytes drain, yet it still does not restart the retry
    // cycle.
    EXPECT_FALSE(waitUntil([this] { return server.hasPendingConnections(); }, 1000));

    client.connectToHost();
    EXPECT_NE(accepted(), nullptr);
}

TEST_F(TcpSocketClassesTest, TheServerShellRelaysNewConnections)
{
    auto listening = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port, read back with serverPort().
    ASSERT_TRUE(listening->listen(QHostAddress::LocalHost, 0));
    const quint16 serverPort = listening->serverPort();
    // The shell takes ownership of the already listening server.
    VkTcpServer shell(std::move(listening));
    QSignalSpy newConnection(&shell, &VkTcpServer::newConnection);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, serverPort);
    EXPECT_TRUE(newConnection.wait(3000));
}

} // namespace
