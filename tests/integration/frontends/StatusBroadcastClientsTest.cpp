#include "ClientSockets.h"
#include "DaemonProcess.h"
#include "Eventually.h"
#include "QtPrinters.h"
#include "RawClient.h"
#include "StatusTexts.h"
#include "TextClient.h"
#include "WebSocketBytes.h"
#include "WebSocketPeer.h"
#include "kbx/FileDescriptorLimit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The daemon without grippers (the tool port not considered) with a WebSocket port.
class StatusBroadcastClientsTest : public ::testing::Test
{
protected:
    explicit StatusBroadcastClientsTest(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
        : ports(freeTcpPorts(3))
        , daemon({"-p", QString::number(ports[0]), "--xp", QString::number(ports[1]), "--wp", QString::number(ports[2])},
                 environment)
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

    // A clean end after all that (in the sanitizer builds: no fault, no leak).
    void expectCleanEnd()
    {
        daemon.sendSignal(SIGTERM);
        ASSERT_TRUE(daemon.waitForExit(5000));
        EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(daemon.exitCode(), 0);
    }

    // The daemon's answer to a request sent on a connection of its own: its
    // head, or what came before the connection ended.
    QByteArray answer(const QByteArray& request)
    {
        TextClient client(ports[2]);
        client.send(request);
        return client.readUntilMatch(QRegularExpression("(?s).*?\\r\\n\\r\\n.*"));
    }

    // What the daemon sends a client that sends the bytes given, after the
    // head of its answer, until it ends the connection.
    QByteArray framesUntilClosed(const QByteArray& bytes)
    {
        TextClient client(ports[2]);
        client.send(bytes);
        EXPECT_TRUE(client.waitForDisconnected());
        return afterUpgradeAnswer(client.read(std::numeric_limits<int>::max(), 0));
    }

    QList<int> ports;
    DaemonProcess daemon;
};

// The same with a header limit of 64 KiB.
class RaisedHeaderLimitTest : public StatusBroadcastClientsTest
{
protected:
    RaisedHeaderLimitTest() : StatusBroadcastClientsTest(raisedLimit()) {}

    static QProcessEnvironment raisedLimit()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("UWS_HTTP_MAX_HEADERS_SIZE", "65536");
        return environment;
    }
};

// The status of an answer's first line, 0 when there is none.
int status(const QByteArray& answer)
{
    const QRegularExpressionMatch match = QRegularExpression("^HTTP/1\\.1 (\\d{3}) ").match(QString::fromLatin1(answer));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

struct Handshake
{
    const char* name;
    QByteArray request;
    int expected;
};

void expectAnswers(const std::vector<Handshake>& handshakes, const std::function<QByteArray(QByteArray)>& answer)
{
    for (const Handshake& handshake : handshakes) {
        const QByteArray head = answer(handshake.request);
        EXPECT_EQ(status(head), handshake.expected) << handshake.name << ": " << head.toStdString();
        if (handshake.expected == 426) {
            EXPECT_TRUE(head.contains("\r\nSec-WebSocket-Version: 13\r\n")) << head.toStdString();
        }
    }
}

QByteArray longLineRequest(int lineBytes)
{
    const QByteArray name = "X-Long: ";
    return upgradeRequest(withField(upgradeRequestFields(), "X-Long", QByteArray(lineBytes - name.size(), 'l')));
}

// The CPU time of each thread of a process, in clock ticks, by thread id.
QHash<QString, qint64> threadTicks(qint64 pid)
{
    QHash<QString, qint64> ticks;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(thread + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the name in parentheses: state, then utime and stime as the 12th and 13th fields.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        ticks.insert(thread, fields.value(11).toLongLong() + fields.value(12).toLongLong());
    }
    return ticks;
}

// The share of one processor that the busiest thread of the process used over the window.
double busiestThreadLoad(qint64 pid, int windowMs)
{
    const QHash<QString, qint64> before = threadTicks(pid);
    QThread::msleep(static_cast<unsigned long>(windowMs));
    const QHash<QString, qint64> after = threadTicks(pid);
    qint64 busiest = 0;
    for (auto thread = after.begin(); thread != after.end(); ++thread)
        busiest = std::max(busiest, thread.value() - before.value(thread.key(), 0));
    return static_cast<double>(busiest) / static_cast<double>(::sysconf(_SC_CLK_TCK)) * 1000.0 / windowMs;
}

// Clients that connect at once, each sending an upgrade request as soon as
// it is connected and waiting for the server's answer, on sockets of their own.
class ConnectionBurst
{
public:
    ConnectionBurst(quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connectToLoopback(descriptor, port);
            clients.push_back({descriptor, false, {}});
        }
    }

    ~ConnectionBurst()
    {
        for (const Client& client : clients)
            ::close(client.descriptor);
    }

    // Sends the requests and reads the answers' heads until each has come or
    // the time-out ends; calls meanwhile between the rounds.
    void run(int timeoutMs, const std::function<void()>& meanwhile)
    {
        const QByteArray request = upgradeRequest();
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            std::vector<pollfd> waiting;
            for (const Client& client : clients) {
                if (!client.answer.contains("\r\n\r\n"))
                    waiting.push_back({client.descriptor, static_cast<short>(client.sent ? POLLIN : POLLOUT), 0});
            }
            if (waiting.empty() || ::poll(waiting.data(), waiting.size(), 10) < 0)
                return;
            meanwhile();
            for (const pollfd& ready : waiting) {
                if (ready.revents != 0)
                    serve(client(ready.fd), request);
            }
        }
    }

    int answered(int status) const
    {
        return static_cast<int>(std::count_if(clients.begin(), clients.end(),
                                              [status](const Client& client) { return ::status(client.answer) == status; }));
    }

    // The segments the clients had to send again: their SYNs, or their
    // requests, when the server had no room for them.
    long retransmissions() const
    {
        long total = 0;
        for (const Client& client : clients) {
            tcp_info info{};
            socklen_t size = sizeof info;
            if (::getsockopt(client.descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) == 0)
                total += info.tcpi_total_retrans;
        }
        return total;
    }

private:
    struct Client
    {
        int descriptor;
        bool sent;
        QByteArray answer;
    };

    Client& client(int descriptor)
    {
        return *std::find_if(clients.begin(), clients.end(),
                             [descriptor](const Client& client) { return client.descriptor == descriptor; });
    }

    static void serve(Client& client, const QByteArray& request)
    {
        if (!client.sent) {
            client.sent = ::send(client.descriptor, request.constData(), request.size(), MSG_NOSIGNAL) == request.size();
            return;
        }
        char chunk[4096];
        const ssize_t size = ::recv(client.descriptor, chunk, sizeof chunk, 0);
        if (size > 0)
            client.answer.append(chunk, static_cast<int>(size));
        else
            client.answer += "\r\n\r\n"; // ended without an answer
    }

    std::vector<Client> clients;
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

    expectCleanEnd();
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

TEST_F(StatusBroadcastClientsTest, AnswersEveryUpgradeRequestItDoesNotTake)
{
    const QList<QByteArray> fields = upgradeRequestFields();
    QList<QByteArray> manyLines = fields;
    for (int i = manyLines.size(); i < 101; ++i)
        manyLines.append("X-Line-" + QByteArray::number(i) + ": y");
    ASSERT_EQ(upgradeRequestOfSize(4096).size(), 4096);
    expectAnswers({{"valid", upgradeRequest(), 101},
                   {"missing key", upgradeRequest(withField(fields, "Sec-WebSocket-Key", {})), 400},
                   {"bad key", upgradeRequest(withField(fields, "Sec-WebSocket-Key", "abc")), 400},
                   {"missing version", upgradeRequest(withField(fields, "Sec-WebSocket-Version", {})), 400},
                   {"other version", upgradeRequest(withField(fields, "Sec-WebSocket-Version", "8")), 426},
                   {"no Upgrade", upgradeRequest(withField(fields, "Upgrade", {})), 400},
                   {"POST", upgradeRequest(fields, "POST / HTTP/1.1"), 400},
                   {"HTTP/1.0", upgradeRequest(fields, "GET / HTTP/1.0"), 400},
                   {"101 header lines", upgradeRequest(manyLines), 431},
                   {"at the limit", upgradeRequestOfSize(4096), 101},
                   {"a byte over the limit", upgradeRequestOfSize(4097), 431}},
                  [this](const QByteArray& request) { return answer(request); });
    expectCleanEnd();
}

// RFC 7230 lets a client send a list field on several lines, and a recipient
// take a bare LF for a line end and ignore empty lines before the request
// line; RFC 6455 asks only that Upgrade list websocket and Connection list
// upgrade. A CR that ends no line makes the request invalid (RFC 9112): lines
// ended by CR CR LF are refused as soon as one has come.
TEST_F(StatusBroadcastClientsTest, AnswersListsOnSeveralLinesAndEveryFormOfLineEndAtOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int answerMs = 2000; // the instrumented daemon is several times slower
#else
    constexpr int answerMs = 1000;
#endif
    const QList<QByteArray> fields = upgradeRequestFields();
    const std::vector<Handshake> handshakes = {
        {"Connection on two lines",
         upgradeRequest(withField(fields, "Connection", "keep-alive") + QList<QByteArray>{"Connection: Upgrade"}), 101},
        {"Upgrade listing websocket among others", upgradeRequest(withField(fields, "Upgrade", "h2c, websocket")), 101},
        {"bare line feeds", upgradeRequest().replace("\r\n", "\n"), 101},
        {"bare line feeds, no key", upgradeRequest(withField(fields, "Sec-WebSocket-Key", {})).replace("\r\n", "\n"),
         400},
        {"empty lines before the request line", "\r\n\n" + upgradeRequest(), 101},
        {"more empty lines than are ignored", QByteArray("\r\n").repeated(9) + upgradeRequest(), 400},
        {"lines ended by CR CR LF", upgradeRequest().replace("\r\n", "\r\r\n"), 400},
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    for (std::size_t i = 0; i < handshakes.size(); ++i) {
        clients.push_back(std::make_unique<RawClient>(static_cast<quint16>(ports[2])));
        ASSERT_TRUE(eventually([&] { return clients.back()->isConnected(); }));
    }
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i = 0; i < handshakes.size(); ++i)
        ASSERT_EQ(clients[i]->send(handshakes[i].request), handshakes[i].request.size()) << handshakes[i].name;
    const auto answered = [](RawClient& client) {
        client.isClosedByServer();
        return client.received.contains("\r\n\r\n");
    };
    EXPECT_TRUE(eventually([&] { return std::all_of(clients.begin(), clients.end(), [&](auto& c) { return answered(*c); }); },
                           answerMs));
    EXPECT_LT(clock.elapsed(), answerMs);

    // Each upgraded connection answers its own key, and gets the broadcast.
    const QByteArray accept = "\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
    const auto hasText = [](RawClient& client) {
        client.isClosedByServer();
        const QList<ServerFrame> frames = serverFrames(afterUpgradeAnswer(client.received));
        return !frames.isEmpty() && frames.first().opcode == 0x1 && frames.first().payload == noGrippersText.toUtf8();
    };
    for (std::size_t i = 0; i < handshakes.size(); ++i) {
        RawClient& client = *clients[i];
        EXPECT_EQ(status(client.received), handshakes[i].expected) << handshakes[i].name << ": " << client.received.toStdString();
        if (handshakes[i].expected == 101) {
            EXPECT_TRUE(client.received.contains(accept)) << handshakes[i].name;
            EXPECT_TRUE(eventually([&] { return hasText(client); })) << handshakes[i].name;
        } else {
            EXPECT_TRUE(eventually([&] { return client.isClosedByServer(); })) << handshakes[i].name;
        }
    }

    // python3-websockets sends its own Upgrade and Connection lines before the ones given.
    const QJsonObject listed =
        run("listen", {"--header", "Connection: keep-alive", "--header", "Upgrade: h2c", "--seconds", "1.1"});
    EXPECT_EQ(WebSocketPeer::texts(listed), QStringList{noGrippersText});
    EXPECT_GE(WebSocketPeer::received(listed, 0).size(), 1);
    expectCleanEnd();
}

TEST_F(RaisedHeaderLimitTest, UpgradesLongRequestsWithinTheLimitButNotLinesOverTheServersBound)
{
    expectAnswers({{"9000 bytes in lines of 4000", upgradeRequestOfSize(9000), 101},
                   {"a line of 8192 bytes", longLineRequest(8192), 101},
                   {"a line of 9000 bytes", longLineRequest(9000), 431}},
                  [this](const QByteArray& request) { return answer(request); });
}

TEST_F(StatusBroadcastClientsTest, ClosesWithAProtocolErrorOnAFrameItMayNotTake)
{
    // Sent with the request, and after its answer.
    const QByteArray unmasked = framesUntilClosed(upgradeRequest() + clientFrame(0x1, "unmasked hello", false));
    ASSERT_FALSE(serverFrames(unmasked).isEmpty()) << unmasked.toStdString();
    EXPECT_EQ(serverFrames(unmasked).last().payload, QByteArray("\x03\xea" "Client frames must be masked."));

    TextClient closing(ports[2]);
    closing.send(upgradeRequest());
    ASSERT_EQ(status(closing.readUntilMatch(QRegularExpression("(?s).*\\r\\n\\r\\n"))), 101);
    closing.send(clientCloseFrame(5000, "bye"));
    ASSERT_TRUE(closing.waitForDisconnected());
    const QList<ServerFrame> frames = serverFrames(closing.read(std::numeric_limits<int>::max(), 0));
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last().opcode, 0x8);
    EXPECT_EQ(frames.last().payload, QByteArray("\x03\xea" "Invalid close code 5000 detected."));

    EXPECT_TRUE(daemon.waitForLog("Info: Connection closed on websocket from:  127.0.0.1", 5000, 2));
    EXPECT_FALSE(daemon.standardError().contains("Message received")) << daemon.standardError().toStdString();
    expectCleanEnd();
}

// Every front-end of the daemon: the WebSocket thread, and the text and
// XML-RPC servers on the main thread.
TEST_F(StatusBroadcastClientsTest, FrontEndsWaitCalmlyForDescriptorsAndServeClientsOnceTheyComeBack)
{
    // The daemon has started every front-end (and opened their descriptors) once its event loop answers.
    ASSERT_EQ(TextClient(ports[0]).get("VER"), "KMB-2.0.0");
    const qint64 pid = daemon.processId();
    rlimit limit{};
    ASSERT_EQ(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, nullptr, &limit), 0);
    const rlim_t usual = limit.rlim_cur;
    const int open = daemon.openFileDescriptors();
    limit.rlim_cur = static_cast<rlim_t>(open + 2);
    ASSERT_EQ(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &limit, nullptr), 0);

    // Two clients take the last descriptors; the others wait in the backlog while accepting fails.
    std::vector<std::unique_ptr<TextClient>> clients;
    for (int i = 0; i < 10; ++i) {
        clients.push_back(std::make_unique<TextClient>(ports[2]));
        clients.back()->send(upgradeRequest());
    }
    QDeadlineTimer taken(5000);
    while (daemon.openFileDescriptors() < open + 2 && !taken.hasExpired())
        QThread::msleep(10);
    TextClient textClient(ports[0]);
    textClient.send("GET VER\n");
    TextClient xmlRpcClient(ports[1]);
    const QByteArray call = "<?xml version=\"1.0\"?><methodCall><methodName>isGripperConnected</methodName>"
                            "<params><param><value><int>9</int></value></param></params></methodCall>";
    xmlRpcClient.send("POST / HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: " +
                      QByteArray::number(call.size()) + "\r\n\r\n" + call);
    EXPECT_LT(busiestThreadLoad(pid, 5000), 0.05);

    limit.rlim_cur = usual;
    ASSERT_EQ(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &limit, nullptr), 0);
    for (const auto& client : clients)
        EXPECT_EQ(status(client->readUntilMatch(QRegularExpression("(?s).*\\r\\n\\r\\n.*"))), 101);
    EXPECT_EQ(status(answer(upgradeRequest())), 101);
    EXPECT_EQ(textClient.readLine(), "VER KMB-2.0.0\n");
    EXPECT_EQ(status(xmlRpcClient.readUntilMatch(QRegularExpression("(?s).*</methodResponse>"))), 200);
}

TEST_F(StatusBroadcastClientsTest, UpgradesAThousandClientsConnectingAtOnceWithoutRetries)
{
    constexpr int count = 1000;
    ASSERT_GE(kbx::raiseFileDescriptorLimit(), count + 100);
    ConnectionBurst burst(static_cast<quint16>(ports[2]), count);
    // The daemon logs each connection: its log is read on the way, lest it block.
    burst.run(30000, [this] { daemon.collectLogFor(0); });
    EXPECT_EQ(burst.answered(101), count);
    EXPECT_EQ(burst.retransmissions(), 0);
}
