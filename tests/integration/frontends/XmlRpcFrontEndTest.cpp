// The daemon's XML-RPC port without grippers: its start and stop, the HTTP
// answers, hostile bodies by the hundred thousand, crowds and bursts of
// clients, pipelines, heads and clients that do not read against its bounds,
// and the waits that end in faults when no gripper comes.
#include "DaemonProcess.h"
#include "Eventually.h"
#include "KernelQueues.h"
#include "PythonXmlRpcClient.h"
#include "QtPrinters.h"
#include "RawClient.h"
#include "RawHttpConnection.h"
#include "TextClient.h"
#include "kbx/FileDescriptorLimit.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int exitTimeoutMs = 10000;
// The daemon's resident memory, at most, whatever clients send (README, Limits).
constexpr qint64 memoryBoundKiB = 256 * 1000;
// What its 2048 connections may leave it holding, for the next crowd, once they have gone.
constexpr qint64 connectionsMemoryKiB = 65 * 1000;

const QByteArray nineIsConnected = methodCall("isGripperConnected", param("<i4>9</i4>"));

QStringList portArguments(const QList<int>& ports)
{
    return {"-p", QString::number(ports[0]), "--xp", QString::number(ports[1])};
}

class XmlRpcFrontEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TextClient text(ports[0]);
        ASSERT_TRUE(text.isConnected()) << daemon.standardError().toStdString();
        ASSERT_TRUE(daemon.waitForLog("Info: Starting DriverGripperXmlRpcServer..."));
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "Daemon log:\n" << daemon.standardError().toStdString();
    }

    int xmlRpcPort() const { return ports[1]; }

    // Sends the request on a fresh connection and returns all that comes back until the daemon closes it.
    QByteArray exchange(const QByteArray& request)
    {
        RawHttpConnection connection(xmlRpcPort());
        connection.send(request);
        return connection.receiveUntilClosed();
    }

    QList<int> ports = freeTcpPorts(2);
    DaemonProcess daemon{portArguments(ports)};
};

// The median of the times.
qint64 median(std::vector<qint64> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The head of a request that never ends: the request line and 4000 empty
// fields of two letters (19 KB), of as many names as two letters make.
QByteArray unfinishedHeadOfTinyFields()
{
    const QByteArray letters = "abcdefghijklmnopqrstuvwxyz0123456789!#$%&'*+-.^_`|~";
    QByteArray head = "GET / HTTP/1.1\r\n";
    for (int field = 0; field < 4000; ++field) {
        const int name = field % (letters.size() * letters.size());
        head += letters[name / letters.size()];
        head += letters[name % letters.size()];
        head += ":\r\n";
    }
    return head;
}

const QRegularExpression notFound(QStringLiteral(
    "^HTTP/1\\.1 404 Not Found\r\nContent-Length: 0\r\nConnection: keep-alive\r\nDate: [^\r]*\r\n\r\n$"));

} // namespace

TEST_F(XmlRpcFrontEndTest, AnswersCallsAndRefusesBodiesThatAreNoCalls)
{
    PythonXmlRpcClient python(xmlRpcPort());
    EXPECT_EQ(python.call(R"(["isGripperConnected", 9])"), "value false");
    EXPECT_EQ(python.call(R"(["scanBlocking"])"), R"(value "[]")");
    EXPECT_EQ(python.call(R"(["nope"])"), "fault 2 unknown function: nope");

    const QByteArray answer = exchange(post(nineIsConnected));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    for (const QByteArray header : {"\r\nConnection: close\r\n", "\r\nContent-Type: text/xml\r\n"})
        EXPECT_TRUE(answer.contains(header)) << header.toStdString();
    const int body = answer.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(answer.contains("\r\nContent-Length: " + QByteArray::number(answer.size() - body) + "\r\n"));
    EXPECT_TRUE(answer.endsWith("<boolean>0</boolean>\n   </value>\n  </param>\n </params>\n</methodResponse>\n"));

    // A GET, as curl sends it without data.
    RawHttpConnection keptAlive(xmlRpcPort());
    keptAlive.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(notFound.match(QString::fromLatin1(keptAlive.receive("\r\n\r\n", 1))).hasMatch());

    // Every IPv4 interface, not only the loopback.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        QTcpSocket socket;
        socket.connectToHost(address, static_cast<quint16>(xmlRpcPort()));
        EXPECT_TRUE(socket.waitForConnected(5000)) << address.toString().toStdString();
    }

    daemon.sendSignal(SIGTERM);
    ASSERT_TRUE(daemon.waitForExit(exitTimeoutMs));
    EXPECT_EQ(daemon.exitCode(), 0);
    EXPECT_TRUE(daemon.standardError().contains("Info: Server stopped"));
}

TEST_F(XmlRpcFrontEndTest, AnswersHostileBodiesAndGivesBackTheirMemory)
{
    const QByteArray fault3 = "<i4>3</i4>";
    // Many of them from four clients: bodies that are no call pipelined on
    // kept-alive connections, rejected calls each on a connection of its own.
    const QByteArray pipelined = (post("no XML") + post("<methodResponse/>") + post(nineIsConnected, "GET")).repeated(100);
    const QByteArray rejected = post(methodCall("isGripperConnected", param("<string>9</string>")));
    const auto hammer = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            RawHttpConnection keptAlive(xmlRpcPort());
            keptAlive.send(pipelined);
            EXPECT_EQ(keptAlive.receive("HTTP/1.1 404 ", 300).count("HTTP/1.1 404 "), 300);
            for (int i = 0; i < 30; ++i)
                EXPECT_TRUE(exchange(rejected).contains(fault3));
        }
    };
    const auto runClients = [&](int rounds) {
        std::atomic<int> running{4};
        std::vector<std::thread> clients;
        for (int client = 0; client < 4; ++client)
            clients.emplace_back([&] {
                hammer(rounds);
                --running;
            });
        while (running > 0)
            daemon.collectLogFor(50);
        for (std::thread& client : clients)
            client.join();
    };
    runClients(1);
    [[maybe_unused]] const qint64 residentBefore = daemon.residentKilobytes(); // not measured under sanitizers

    constexpr int levels = 100000;
    const QByteArray unclosed = QByteArray("<value><array><data>").repeated(levels);
    const QByteArray closed = "<value>" + QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) +
                              "</value>";
    // The answer to each body: a text its first reply holds.
    const struct
    {
        const char* description;
        QByteArray request;
        QByteArray answer;
    } cases[] = {
        {"no XML", post("{\"method\": \"isGripperConnected\"}"), "HTTP/1.1 404 "},
        {"another root", post("<methodResponse><params/></methodResponse>"), "HTTP/1.1 404 "},
        {"no method name", post("<methodCall><params>" + param("<i4>9</i4>") + "</params></methodCall>"),
         "HTTP/1.1 404 "},
        {"GET with a call", post(nineIsConnected, "GET"), "HTTP/1.1 404 "},
        {"100 000 open levels", post(methodCall("isGripperConnected", "<param>" + unclosed)), "HTTP/1.1 404 "},
        {"100 000 closed levels", post(methodCall("isGripperConnected", "<param>" + closed + "</param>")),
         "HTTP/1.1 404 "},
        {"4 MiB + 1", "POST / HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n", "HTTP/1.1 413 "},
        {"string for int", rejected, fault3},
        {"too many", post(methodCall("isGripperConnected", param("<i4>9</i4>").repeated(2))), fault3},
        {"too few", post(methodCall("isGripperConnected", "")), fault3},
        {"NUL after the call", post(nineIsConnected + QByteArray("\0<x>", 4)), "<boolean>0</boolean>"},
    };
    for (const auto& c : cases) {
        RawHttpConnection connection(xmlRpcPort());
        connection.send(c.request);
        EXPECT_TRUE(connection.receive(c.answer, 1).contains(c.answer)) << c.description;
        daemon.collectLogFor(0);
    }

    runClients(77);
    EXPECT_TRUE(exchange(post(nineIsConnected)).contains("<boolean>0</boolean>"));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // quarantine and shadow memory stay resident
    EXPECT_LT(daemon.residentKilobytes() - residentBefore, 4 * 1024);
#endif
}

// Five thousand clients hold connections open without completing a request,
// half of them idle, half trickling a head, as a client that keeps
// reconnecting would, three times over: a normal call is answered each time,
// within 1 s in most rounds (a busy machine may hold up one of them; a server
// that takes no call until idle connections time out holds up all), the daemon
// stays within its memory bound (256 MB), and once the clients have gone its
// open sockets are back to where they were and its memory within what its
// 2048 connections may take (65 MB), however many crowds came.
TEST_F(XmlRpcFrontEndTest, AnswersANormalCallWhileThousandsOfConnectionsHangOpen)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "a load test: these connections live on one thread, and ThreadSanitizer's tenfold slowness "
                    "would be all it measured";
#endif
    constexpr int crowd = 5000;
    constexpr int crowdTimeoutMs = 30000;
    // An instrumented daemon is several times slower, and its memory is the sanitizer's.
#ifdef __SANITIZE_ADDRESS__
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif
    constexpr int answerMs = sanitized ? 4000 : 1000;
    if (kbx::raiseFileDescriptorLimit() < crowd + 200)
        GTEST_SKIP() << "too few file descriptors";
    ASSERT_TRUE(exchange(post(nineIsConnected)).contains("<boolean>0</boolean>"));
    const int socketsBefore = daemon.socketsAtRest(1000);
    const qint64 residentBefore = daemon.residentKilobytes();
    const QByteArray trickled = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Trickle: ";
    std::vector<qint64> answerTimes;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < crowd; ++i)
            clients.push_back(std::make_unique<RawClient>(xmlRpcPort()));
        // Once the daemon has taken them all, those beyond its 2048 connections have made room.
        ASSERT_TRUE(eventually([&] {
            return std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->isClosedByServer(); }) >=
                   crowd - 2048;
        }, crowdTimeoutMs));
        for (int i = 1; i < crowd; i += 2)
            clients[i]->send(trickled);
        for (int i = 1; i < crowd; i += 2)
            clients[i]->send("x");
        daemon.collectLogFor(0);
        QElapsedTimer clock;
        clock.start();
        const QByteArray answer = exchange(post(nineIsConnected));
        answerTimes.push_back(clock.elapsed());
        EXPECT_TRUE(answer.contains("<boolean>0</boolean>")) << round << ": " << answer.left(300).constData();
        if (!sanitized) {
            EXPECT_LT(daemon.residentKilobytes(), memoryBoundKiB) << round;
        }
        clients.clear();
        EXPECT_TRUE(eventually([&] { return daemon.openSockets() == socketsBefore; }, crowdTimeoutMs))
            << daemon.openSockets() << " open, " << socketsBefore << " before";
    }
    EXPECT_LT(median(answerTimes), answerMs)
        << "ms a round: " << answerTimes[0] << ", " << answerTimes[1] << ", " << answerTimes[2];
    if (!sanitized) {
        EXPECT_LT(daemon.residentKilobytes() - residentBefore, connectionsMemoryKiB) << "KiB before: " << residentBefore;
    }
}

// 2500 clients at once beyond the daemon's 2048 connections, each with one
// whole call: a connection whose request waits to be read, in the system or
// in the daemon, is never closed to make room, so every call is answered, the
// last ones once the first have gone.
TEST_F(XmlRpcFrontEndTest, AnswersEveryCallOfABurstBeyondTheConnectionBound)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "a load test: these connections live on one thread, and ThreadSanitizer's tenfold slowness "
                    "would be all it measured";
#endif
    constexpr int burst = 2500;
    if (kbx::raiseFileDescriptorLimit() < burst + 200)
        GTEST_SKIP() << "too few file descriptors";
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    // On a thread of its own: the daemon logs every call, and its log is read meanwhile.
    std::thread burstOfClients([&] {
        std::vector<std::unique_ptr<RawHttpConnection>> clients;
        for (int i = 0; i < burst; ++i) {
            clients.push_back(std::make_unique<RawHttpConnection>(xmlRpcPort(), 30000));
            clients.back()->send(post(nineIsConnected));
        }
        for (const auto& client : clients) {
            const QByteArray answer = client->receiveUntilClosed();
            answered += answer.startsWith("HTTP/1.1 200 OK\r\n") && answer.contains("<boolean>0</boolean>") ? 1 : 0;
        }
        done = true;
    });
    while (!done)
        daemon.collectLogFor(50);
    burstOfClients.join();
    EXPECT_EQ(answered, burst);
}

// A client pipelines 30 000 requests that are no calls in one write and does
// not read their answers: it gets a bounded share of the daemon, and a call
// (python's xmlrpc.client) and a text command beside it are answered within
// 1 s, in most of three rounds.
TEST_F(XmlRpcFrontEndTest, AnswersOthersBesideAClientPipeliningThousandsOfRequests)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "a load test on one thread of the daemon: ThreadSanitizer's tenfold slowness would be all it "
                    "measured";
#endif
#ifdef __SANITIZE_ADDRESS__
    constexpr int answerMs = 4000;
#else
    constexpr int answerMs = 1000;
#endif
    const QByteArray pipeline = post("no call").repeated(30000);
    PythonXmlRpcClient python(xmlRpcPort());
    TextClient text(ports[0]);
    std::vector<qint64> callTimes;
    std::vector<qint64> commandTimes;
    for (int round = 0; round < 3; ++round) {
        RawClient pipeliner(xmlRpcPort());
        ASSERT_TRUE(eventually([&] { return pipeliner.isConnected(); }));
        EXPECT_GT(pipeliner.send(pipeline), 0);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(python.call(R"(["isGripperConnected", 9])"), "value false") << round;
        callTimes.push_back(clock.restart());
        EXPECT_EQ(text.get("SID"), "[]") << round;
        commandTimes.push_back(clock.elapsed());
    }
    EXPECT_LT(median(callTimes), answerMs) << "ms a call: " << callTimes[0] << ", " << callTimes[1] << ", " << callTimes[2];
    EXPECT_LT(median(commandTimes), answerMs)
        << "ms a command: " << commandTimes[0] << ", " << commandTimes[1] << ", " << commandTimes[2];
}

// 2048 clients each send the head of a request with 4000 empty fields of two
// letters and never finish it: a head is bounded by the bytes that arrive, so
// the daemon gives up on each past 8 KiB. It stays under its memory bound,
// and once the clients have gone it holds no more than its connections may.
TEST_F(XmlRpcFrontEndTest, UnfinishedHeadsOfThousandsOfTinyFieldsStayWithinTheMemoryBound)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the memory of an instrumented daemon is the sanitizer's";
#endif
    constexpr int clients = 2048;
    if (kbx::raiseFileDescriptorLimit() < clients + 200)
        GTEST_SKIP() << "too few file descriptors";
    const int socketsBefore = daemon.openSockets();
    const qint64 residentBefore = daemon.residentKilobytes();
    const QByteArray head = unfinishedHeadOfTinyFields();
    std::vector<std::unique_ptr<RawHttpConnection>> heads;
    for (int i = 0; i < clients; ++i) {
        heads.push_back(std::make_unique<RawHttpConnection>(xmlRpcPort()));
        heads.back()->send(head);
    }
    EXPECT_TRUE(eventually([&] { return kernelReceiveQueues(static_cast<quint16>(xmlRpcPort())) == 0; }, 10000))
        << "the daemon has not read all heads";
    EXPECT_LT(daemon.peakResidentKilobytes(), memoryBoundKiB);
    heads.clear();
    EXPECT_TRUE(eventually([&] { return daemon.openSockets() <= socketsBefore; }, 10000));
    EXPECT_LT(daemon.residentKilobytes() - residentBefore, connectionsMemoryKiB) << "KiB before: " << residentBefore;
}

// A hundred clients with small receive buffers pipeline requests for two
// seconds without reading their answers, then leave: the daemon stops reading
// each once its answers pile up, and parses nothing for one that has left. It
// stays under its memory bound, and once the clients have gone it holds no
// more than its connections may.
TEST_F(XmlRpcFrontEndTest, ClientsThatPipelineWithoutReadingStayWithinTheMemoryBound)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the memory of an instrumented daemon is the sanitizer's";
#endif
    constexpr int clientCount = 100;
    constexpr int receiveBufferBytes = 4096;
    const int socketsBefore = daemon.openSockets();
    const qint64 residentBefore = daemon.residentKilobytes();
    const QByteArray requests = post("no call").repeated(64);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(std::make_unique<RawClient>(xmlRpcPort(), receiveBufferBytes));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000) {
        qint64 taken = 0;
        for (const auto& client : clients)
            taken += std::max<qint64>(client->send(requests), 0);
        daemon.collectLogFor(0);
        // Every client held back: a moment for the daemon.
        if (taken == 0)
            QThread::msleep(1);
    }
    clients.clear();
    EXPECT_TRUE(eventually([&] {
        daemon.collectLogFor(0);
        return daemon.openSockets() <= socketsBefore;
    }, 10000));
    EXPECT_LT(daemon.peakResidentKilobytes(), memoryBoundKiB);
    EXPECT_LT(daemon.residentKilobytes() - residentBefore, connectionsMemoryKiB) << "KiB before: " << residentBefore;
}

TEST(XmlRpcPortTest, ATakenPortEndsTheDaemonWithStatusOneWithoutRunningIt)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    DaemonProcess daemon(portArguments({freeTcpPorts(1)[0], holder.serverPort()}));
    ASSERT_TRUE(daemon.waitForExit(3000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 1);
    const QByteArray log = daemon.standardError();
    EXPECT_TRUE(log.contains("Info: Starting DriverGripperXmlRpcServer...\r\n"));
    EXPECT_TRUE(log.contains("Info: Failed to start DriverGripperXmlRpcServer\r\n"));
    EXPECT_TRUE(log.contains("Info: Exiting GripperList main thread loop"));
    EXPECT_FALSE(log.contains("Server stopped"));
}

// Nothing answers the blocking scan of a reconnection: it ends after its 15 s.
TEST_F(XmlRpcFrontEndTest, AReconnectionThatFindsNoGripperAnswersFault12)
{
    PythonXmlRpcClient python(xmlRpcPort());
    EXPECT_EQ(python.call(R"(["reconnectAndResume"])"), "fault 12 Could not reconnect to grippers");
}
