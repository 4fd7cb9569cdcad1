// Clients that misbehave on purpose: pipelining while a handler waits,
// leaving with an answer held, not reading, never finishing a request,
// connecting in bursts, sending bodies beyond the server's budget.
#include "HttpServerFixture.h"
#include "HttpTestClient.h"
#include "KernelQueues.h"
#include "RawClient.h"
#include "LogCapture.h"
#include "ClientSockets.h"
#include "WaitUntil.h"

#include "http/HttpConnection.h"
#include "kbx/FileDescriptorLimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace HttpCommunication;

namespace {

// Times and memory are meaningful only without a sanitizer, which slows every
// allocation down and keeps freed memory in quarantine.
#ifdef __SANITIZE_ADDRESS__
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

long residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class HttpHostileClientTest : public HttpServerFixture
{
protected:
    // Skips a test that needs more descriptors than the system grants.
    bool haveDescriptors(long needed) { return kbx::raiseFileDescriptorLimit() >= needed; }
};

TEST_F(HttpHostileClientTest, APipelinedRequestWaitsUntilThePreviousOneIsAnswered)
{
    onRequest = [](HttpRequest* request, HttpResponse*) { request->storeBody(); };
    HttpTestClient client(port());
    client.send(post("first") + post("second"));
    ASSERT_TRUE(waitForRequests(1));
    runEventsFor(50);
    ASSERT_EQ(exchanges.size(), 1u);
    answerWithBody(exchanges[0].request, exchanges[0].response);
    EXPECT_EQ(splitResponse(client.readResponse()).body, "first");
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return exchanges[1].request->isComplete(); }));
    answerWithBody(exchanges[1].request, exchanges[1].response);
    EXPECT_EQ(splitResponse(client.readResponse()).body, "second");
}

// A handler that waits in a nested event loop, as the XML-RPC methods do,
// while the next request arrives: it is neither parsed inside the wait nor
// answered before the first.
TEST_F(HttpHostileClientTest, TheNextRequestIsNotParsedInsideAHandlersNestedEventLoop)
{
    HttpTestClient client(port());
    size_t reportedDuringTheWait = 0;
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        answerWhenEnded(request, response, [&](HttpRequest* ended, HttpResponse* answer) {
            if (ended->body() == "first") {
                QTimer::singleShot(0, [&] { client.send(post("second")); });
                runEventsFor(100);
                reportedDuringTheWait = exchanges.size();
            }
            answerWithBody(ended, answer);
        });
    };
    client.send(post("first"));
    EXPECT_EQ(splitResponse(client.readResponse()).body, "first");
    EXPECT_EQ(splitResponse(client.readResponse()).body, "second");
    EXPECT_EQ(reportedDuringTheWait, 1u);
}

TEST_F(HttpHostileClientTest, AHeldResponseStaysSafeAfterItsClientLeft)
{
    LogCapture log;
    onRequest = nullptr;
    {
        HttpTestClient client(port());
        client.send(post("held") + post("never parsed"));
        ASSERT_TRUE(waitForRequests(1));
        client.resetConnection();
    }
    ASSERT_TRUE(waitUntil([&] { return log.contains("Warning: Socket connection was closed before response was written!"); }));
    HttpResponse* held = exchanges[0].response;
    held->flush();
    held->waitForBytesWritten();
    held->writeHead(HttpStatus::Ok);
    held->write("late");
    held->end();
    EXPECT_TRUE(log.contains("Warning: HttpResponse::writeHead() Cannot write headers after connection has closed."));
    EXPECT_TRUE(log.contains("Warning: HttpResponse::write() Cannot write body after connection has closed."));
    EXPECT_TRUE(waitUntilAllDeleted());
    EXPECT_EQ(exchanges.size(), 1u);
}

class HttpClosingAnswerTest : public HttpServerFixture, public ::testing::WithParamInterface<QByteArray>
{
};

// The first request's answer closes the connection, the second request came
// in the same write: it is neither reported nor answered.
TEST_P(HttpClosingAnswerTest, NothingAfterARequestWhoseAnswerClosesIsAnswered)
{
    onRequest = [](HttpRequest* request, HttpResponse* response) {
        answerWhenEnded(request, response, [](HttpRequest* ended, HttpResponse* answer) {
            if (ended->header("connection") == "close")
                answer->setHeader("Connection", "close");
            answerWithBody(ended, answer);
        });
    };
    HttpTestClient client(port());
    client.send(GetParam() + "GET /2 HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    const QByteArray received = client.readUntilClosed();
    EXPECT_EQ(received.count("HTTP/1.1 200 OK"), 1) << received.toStdString();
    EXPECT_EQ(exchanges.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Requests, HttpClosingAnswerTest,
                         ::testing::Values("GET /1 HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
                                           "GET /1 HTTP/1.0\r\n\r\n"));

class HttpHalfCloseTest : public HttpServerFixture, public ::testing::WithParamInterface<bool>
{
};

// A client that sends whole requests and then shuts down its sending side, as
// nc -N does, still reads: every request is carried out and answered before
// the connection closes, whether the handler answers at once or waits in a
// nested event loop first.
TEST_P(HttpHalfCloseTest, RequestsThatArrivedWholeAreAnsweredBeforeTheConnectionCloses)
{
    const bool handlerWaits = GetParam();
    recordExchanges = false;
    onRequest = [handlerWaits](HttpRequest* request, HttpResponse* response) {
        answerWhenEnded(request, response, [handlerWaits](HttpRequest* ended, HttpResponse* answer) {
            if (handlerWaits)
                runEventsFor(20);
            answerWithBody(ended, answer);
        });
    };
    for (int round = 0; round < 20; ++round) {
        RawClient client(port());
        ASSERT_TRUE(waitUntil([&] { return client.isConnected(); }));
        client.send(post("first") + post("second"));
        client.shutdownWrite();
        ASSERT_TRUE(waitUntil([&] { return client.isClosedByServer(); })) << round;
        EXPECT_EQ(client.received.count("HTTP/1.1 200 OK"), 2) << round;
        EXPECT_TRUE(client.received.endsWith("\r\n\r\nsecond")) << round;
    }
}

// Cut short by the end of the input, a request can never complete: it ends
// unanswered with the connection, as when its client leaves.
TEST_F(HttpHostileClientTest, ARequestCutShortByAHalfCloseIsEndedWithTheConnection)
{
    RawClient client(port());
    ASSERT_TRUE(waitUntil([&] { return client.isConnected(); }));
    client.send(post("whole").chopped(2));
    client.shutdownWrite();
    ASSERT_TRUE(waitUntil([&] { return client.isClosedByServer(); }));
    EXPECT_EQ(client.received, QByteArray());
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_TRUE(waitUntilAllDeleted());
}

INSTANTIATE_TEST_SUITE_P(Handlers, HttpHalfCloseTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Waiting" : "Quick"; });

// 1 MiB bodies echoed to a client that never reads: the server stops reading
// once its answers pile up, and TCP holds the client back.
TEST_F(HttpHostileClientTest, AClientThatDoesNotReadIsHeldBack)
{
    recordExchanges = false;
    malloc_trim(0);
    const long residentBefore = residentKiB();
    const QByteArray request = post(QByteArray(1024 * 1024, 'x'));
    constexpr qint64 giveUpAt = 256 * 1024 * 1024;
    RawClient client(port());
    ASSERT_TRUE(waitUntil([&] { return client.isConnected(); }));
    qint64 sent = 0;
    QElapsedTimer sinceLastProgress;
    sinceLastProgress.start();
    while (sent < giveUpAt && sinceLastProgress.elapsed() < 500) {
        const qint64 taken = client.send(request.mid(static_cast<int>(sent % request.size())));
        if (taken > 0) {
            sent += taken;
            sinceLastProgress.restart();
        }
        QCoreApplication::processEvents();
    }
    EXPECT_LT(sent, 64 * 1024 * 1024);
    if (!sanitized) {
        EXPECT_LT(residentKiB() - residentBefore, 32 * 1024) << "KiB before: " << residentBefore;
    }
}

// A client pipelines thousands of requests in one write: the server parses a
// few of them a turn, and another client's request, sent after them all, is
// answered long before the last of them.
TEST_F(HttpHostileClientTest, AClientPipeliningThousandsOfRequestsLetsOthersBeServedBetweenThem)
{
    constexpr int pipelined = 5000;
    // The requests reported up to the other client's.
    int otherReportedAs = pipelined + 1;
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        answerWhenEnded(request, response);
        if (request->header("x-from") == "other")
            otherReportedAs = static_cast<int>(exchanges.size());
    };
    HttpTestClient pipeliner(port());
    HttpTestClient other(port());
    ASSERT_TRUE(pipeliner.waitConnected());
    ASSERT_TRUE(other.waitConnected());
    pipeliner.send(post("p").repeated(pipelined));
    other.send("GET / HTTP/1.1\r\nX-From: other\r\n\r\n");
    EXPECT_FALSE(other.readResponse().isEmpty());
    EXPECT_LT(otherReportedAs, pipelined / 2);
    // Every one of them in the end: how long the whole pipeline takes is no
    // subject here, and under a sanitizer on a loaded machine it took 5 s.
    ASSERT_TRUE(waitForRequests(pipelined + 1, 60000));
}

// A thousand clients that never complete a request: idle, after a malformed
// request, in the middle of a body, trickling a byte a second. While they are
// open a normal client is answered within 100 ms, and after the request
// time-out every one of them is closed.
TEST_F(HttpHostileClientTest, ClientsThatNeverCompleteARequestAreClosedWhileOthersAreServed)
{
    constexpr int perKind = 250;
    if (!haveDescriptors(4 * perKind * 2 + 200))
        GTEST_SKIP() << "too few file descriptors";
    const QByteArray trickled = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + QByteArray(100, 'x');
    const std::vector<QByteArray> openings = {"", "G@T / HTTP/1.1\r\n\r\n",
                                              "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nhalf", ""};
    // From before the first connection: no time-out of the server can have begun earlier.
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<RawClient>> hostile;
    for (int i = 0; i < perKind * 4; ++i)
        hostile.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(waitUntil([&] { return server.findChildren<HttpConnection*>().size() == static_cast<int>(hostile.size()); }));
    for (size_t i = 0; i < hostile.size(); ++i)
        hostile[i]->send(openings[i % 4]);
    runEventsFor(100);

    qint64 slowest = 0;
    int answered = 0;
    int late = 0;
    int trickledBytes = 0;
    while (clock.elapsed() < HttpConnection::__requestTimeoutMs - 1000) {
        if (clock.elapsed() / 1000 >= trickledBytes) {
            for (size_t i = 3; i < hostile.size(); i += 4)
                hostile[i]->send(trickled.mid(trickledBytes, 1));
            ++trickledBytes;
        }
        QElapsedTimer exchange;
        exchange.start();
        HttpTestClient normal(port());
        normal.send(post("normal"));
        ASSERT_EQ(splitResponse(normal.readResponse()).body, "normal");
        slowest = std::max(slowest, exchange.elapsed());
        ++answered;
        late += exchange.elapsed() >= (sanitized ? 1000 : 100) ? 1 : 0;
        runEventsFor(100);
    }
    // A loaded test machine may hold this thread back now and then: one
    // exchange in twenty, rounded up, as it also makes the exchanges fewer.
    EXPECT_LE(late, (answered + 19) / 20) << "slowest: " << slowest << " ms of " << answered;
    EXPECT_TRUE(std::none_of(hostile.begin(), hostile.end(), [](const auto& c) { return c->isClosedByServer(); }));
    EXPECT_TRUE(waitUntil(
        [&] { return std::all_of(hostile.begin(), hostile.end(), [](const auto& c) { return c->isClosedByServer(); }); },
        3000));
}

// At the connection bound a new client takes the place of the connection
// that has waited longest for a request: idle, or with a request begun, its
// body or its head still coming. One whose request is in hand keeps its
// place, though it is the oldest of all, and so does one whose request has
// arrived but waits to be read when the newcomer is accepted; one whose
// bytes were waiting so, a part of a request, waits again once they are
// read, since it was accepted, and makes room for the next newcomer.
TEST_F(HttpHostileClientTest, AtTheBoundTheConnectionIdleLongestMakesRoom)
{
    constexpr int bound = HttpServer::__maxConnections;
    constexpr int oldest = 3;
    if (!haveDescriptors(2 * bound + 200))
        GTEST_SKIP() << "too few file descriptors";
    // The first request is held unanswered, the others answered.
    onRequest = [this](HttpRequest* request, HttpResponse* response) {
        if (exchanges.size() == 1)
            request->storeBody();
        else
            answerWhenEnded(request, response);
    };
    RawClient held(port());
    ASSERT_TRUE(waitUntil([&] { return held.isConnected(); }));
    held.send(post("held"));
    ASSERT_TRUE(waitForRequests(1));
    const auto idleConnections = [&] { return server.findChildren<HttpConnection*>().size(); };
    std::vector<std::unique_ptr<RawClient>> idle;
    // The oldest, one by one, so that the order of their waits is plain.
    for (int i = 0; i < oldest; ++i) {
        idle.push_back(std::make_unique<RawClient>(port()));
        ASSERT_TRUE(waitUntil([&] { return idleConnections() == i + 1; }));
    }
    const QByteArray begun[oldest] = {post("half a body").chopped(6), "", "GET / HTTP/1.1\r\nHost: local"};
    for (int i = 0; i < oldest; ++i)
        idle[i]->send(begun[i]);
    // The request whose body is coming has been reported: its connection now belongs to its response.
    ASSERT_TRUE(waitForRequests(2));
    for (int i = oldest; i < bound - 1; ++i)
        idle.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(waitUntil([&] { return idleConnections() == bound - 2; }));

    std::vector<std::unique_ptr<RawClient>> newcomers;
    for (int i = 0; i < oldest; ++i) {
        newcomers.push_back(std::make_unique<RawClient>(port()));
        EXPECT_TRUE(waitUntil([&] { return idle[i]->isClosedByServer(); })) << i;
        EXPECT_FALSE(idle[i + 1]->isClosedByServer()) << i;
    }
    // No event runs between the request and the newcomer: the server accepts
    // before it reads.
    idle[oldest]->send(post("arrived"));
    newcomers.push_back(std::make_unique<RawClient>(port()));
    EXPECT_TRUE(waitUntil([&] { return idle[oldest + 1]->isClosedByServer(); }));
    bool closed = false;
    EXPECT_TRUE(waitUntil([&] {
        closed = idle[oldest]->isClosedByServer();
        return closed || idle[oldest]->received.endsWith("\r\n\r\narrived");
    }));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(idle[oldest]->received.endsWith("\r\n\r\narrived")) << idle[oldest]->received.toStdString();

    RawClient& trickling = *idle[oldest + 2];
    trickling.send("GET / HTTP/1.1\r\nHost: loc");
    newcomers.push_back(std::make_unique<RawClient>(port()));
    EXPECT_TRUE(waitUntil([&] { return idle[oldest + 3]->isClosedByServer(); }));
    EXPECT_FALSE(trickling.isClosedByServer());
    ASSERT_TRUE(waitUntil([&] { return kernelReceiveQueues(port()) == 0; }));
    newcomers.push_back(std::make_unique<RawClient>(port()));
    EXPECT_TRUE(waitUntil([&] { return trickling.isClosedByServer(); }));
    EXPECT_FALSE(idle[oldest + 4]->isClosedByServer());

    QElapsedTimer clock;
    clock.start();
    HttpTestClient normal(port());
    normal.send(http11Get);
    EXPECT_TRUE(normal.readResponse().startsWith("HTTP/1.1 200 OK"));
    EXPECT_LT(clock.elapsed(), 1000);

    EXPECT_FALSE(held.isClosedByServer());
    ASSERT_TRUE(exchanges[0].request->isComplete());
    answerWithBody(exchanges[0].request, exchanges[0].response);
    EXPECT_TRUE(waitUntil([&] { return held.isClosedByServer() || held.received.endsWith("held"); }));
    EXPECT_TRUE(held.received.endsWith("\r\n\r\nheld"));
}

// While every connection has a request in hand, none makes room: new clients
// wait in the listen backlog until one closes.
TEST_F(HttpHostileClientTest, WhileEveryConnectionHasARequestInHandNewClientsWait)
{
    constexpr int bound = HttpServer::__maxConnections;
    if (!haveDescriptors(2 * bound + 200))
        GTEST_SKIP() << "too few file descriptors";
    onRequest = [](HttpRequest* request, HttpResponse*) { request->storeBody(); };
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < bound; ++i)
        clients.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(waitUntil([&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->isConnected(); }); }));
    for (const auto& client : clients)
        client->send(post("held"));
    ASSERT_TRUE(waitForRequests(bound));
    RawClient late(port());
    ASSERT_TRUE(waitUntil([&] { return late.isConnected(); }));
    late.send(post("late"));
    runEventsFor(300);
    EXPECT_EQ(exchanges.size(), size_t(bound));

    exchanges[0].response->setHeader("Connection", "close");
    for (const Exchange& exchange : exchanges)
        answerWithBody(exchange.request, exchange.response);
    EXPECT_TRUE(waitForRequests(bound + 1));
    EXPECT_TRUE(waitUntil([&] { return exchanges.back().request->isComplete(); }));
    answerWithBody(exchanges.back().request, exchanges.back().response);
    EXPECT_TRUE(waitUntil([&] { return late.isClosedByServer() || late.received.endsWith("late"); }));
}

// Out of descriptors, accepting fails: the server neither spins on the
// failure nor stops accepting for good.
TEST_F(HttpHostileClientTest, AcceptingWithoutDescriptorsNeitherSpinsNorStops)
{
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // Queued by the system, not yet accepted: no event has run since.
    RawClient waiting(port());
    for (int i = 0; i < 1000 && !waiting.isConnected(); ++i)
        usleep(1000);
    ASSERT_TRUE(waiting.isConnected());
    const int probe = dup(0);
    rlimit starved = saved;
    starved.rlim_cur = static_cast<rlim_t>(probe);
    ::close(probe);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &starved), 0);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    runEventsFor(500);
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(server.findChildren<HttpConnection*>().isEmpty());
    const auto cpuMs = [](const rusage& usage) {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    EXPECT_LT(cpuMs(after) - cpuMs(before), 100);
    waiting.send(post("after all"));
    EXPECT_TRUE(waitForRequests(1));
}

// Far more connects at once than QTcpServer's backlog of 50: every one is
// queued by the system before the server accepts any.
TEST_F(HttpHostileClientTest, ABurstOfConnectsIsQueuedWithoutWaitingForSynRetries)
{
    constexpr int burst = 500;
    if (!haveDescriptors(burst * 2 + 200))
        GTEST_SKIP() << "too few file descriptors";
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < burst; ++i)
        clients.push_back(std::make_unique<RawClient>(port()));
    QElapsedTimer clock;
    clock.start();
    int connected = 0;
    while (clock.elapsed() < 300 && connected < burst) {
        connected = static_cast<int>(std::count_if(clients.begin(), clients.end(), [](const auto& c) { return c->isConnected(); }));
        usleep(1000);
    }
    EXPECT_EQ(connected, burst);
}

// A client that goes on sending its body after the refusal has come (as one
// that writes the whole request before it reads does) gets the refusal whole
// and an orderly end of the connection: its bytes are read and dropped until
// it closes, so that the system does not reset the connection under them.
TEST_F(HttpHostileClientTest, AClientStillSendingAfterItsRefusalGetsItAndAnOrderlyEnd)
{
    std::atomic<bool> done{false};
    QByteArray received;
    bool sentAll = true;
    ssize_t endOfInput = -1;
    int endError = 0;
    std::thread client([&] {
        const int fd = openLoopbackConnection(port());
        if (fd >= 0) {
            const QByteArray head = "POST / HTTP/1.1\r\nContent-Length: " +
                                    QByteArray::number(HttpConnection::__maxRequestBodySize + 1) + "\r\n\r\n";
            ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
            char buffer[512];
            ssize_t count = 0;
            while (!received.contains("\r\n\r\n") && (count = recv(fd, buffer, sizeof buffer, 0)) > 0)
                received.append(buffer, static_cast<int>(count));
            const QByteArray rest(1024 * 1024, 'b');
            for (qint64 sent = 0; sent < rest.size() && sentAll; sent += count) {
                count = ::send(fd, rest.constData() + sent, size_t(rest.size() - sent), MSG_NOSIGNAL);
                sentAll = count > 0;
            }
            ::shutdown(fd, SHUT_WR);
            endOfInput = recv(fd, buffer, sizeof buffer, 0);
            endError = errno;
            ::close(fd);
        }
        done = true;
    });
    const bool ended = waitUntil([&] { return done.load(); });
    client.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(received.startsWith("HTTP/1.1 413 Request Entity Too Large\r\n")) << received.toStdString();
    EXPECT_TRUE(sentAll);
    EXPECT_EQ(endOfInput, 0) << std::strerror(endError);
}

// Twenty 4 MiB bodies at once, beyond the server's budget of stored bodies:
// those that do not fit wait, and all are answered.
TEST_F(HttpHostileClientTest, BodiesBeyondTheBudgetWaitAndAreAllAnswered)
{
    constexpr int clientCount = 20;
    const QByteArray body(static_cast<int>(HttpConnection::__maxRequestBodySize), 'b');
    int receiving = 0;
    int mostReceiving = 0;
    recordExchanges = false;
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        auto counted = std::make_shared<bool>(false);
        QObject::connect(request, &HttpRequest::data, [&, counted] {
            if (!*counted) {
                *counted = true;
                mostReceiving = std::max(mostReceiving, ++receiving);
            }
        });
        QObject::connect(request, &QObject::destroyed, [&, counted] { receiving -= *counted ? 1 : 0; });
        answerWhenEnded(request, response, [](HttpRequest* ended, HttpResponse* answer) {
            const QByteArray size = QByteArray::number(ended->body().size());
            answer->setHeader("Content-Length", QString::number(size.size()));
            answer->setHeader("Connection", "close");
            answer->writeHead(HttpStatus::Ok);
            answer->end(size);
        });
    };
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < clientCount; ++i) {
        clients.emplace_back([&] {
            const int fd = openLoopbackConnection(port());
            if (fd >= 0) {
                const QByteArray request = post(body);
                qint64 sent = 0;
                while (sent < request.size()) {
                    const ssize_t count = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
                    if (count <= 0)
                        break;
                    sent += count;
                }
                char answer[512];
                QByteArray received;
                ssize_t count;
                while ((count = recv(fd, answer, sizeof answer, 0)) > 0)
                    received.append(answer, static_cast<int>(count));
                if (received.endsWith("\r\n\r\n" + QByteArray::number(body.size())))
                    ++answered;
                ::close(fd);
            }
        });
    }
    const bool allAnswered = waitUntil([&] { return answered == clientCount; }, 60000);
    for (std::thread& client : clients)
        client.join();
    EXPECT_TRUE(allAnswered);
    EXPECT_LE(mostReceiving, int(HttpServer::__maxStoredBodyBytes / HttpConnection::__maxRequestBodySize));
    EXPECT_GT(mostReceiving, 1);
    // The connections go once their clients have closed, and their requests with them.
    EXPECT_TRUE(waitUntil([&] { return receiving == 0; }));
}
