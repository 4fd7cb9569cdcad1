// 64 concurrent clients for 10 seconds, half of them on kept-alive
// connections and half opening a fresh connection per request: the server
// must answer all along and give back what it took.
#include "ClientSockets.h"
#include "HttpServerFixture.h"
#include "WaitUntil.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <cstring>
#include <malloc.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Clients with an even index keep their connection alive. Clients with an odd index open a new
// connection for each request.
constexpr int clientCount = 64;
constexpr auto runTime = std::chrono::seconds(10);
// A kept-alive client sends at most this many requests on one connection. It then closes that
// connection and opens another.
constexpr int requestsPerKeptAliveConnection = 100;
// The Content-Length of 4 matches the body "load". sizeof counts the terminating NUL, so the code
// sends sizeof request - 1 bytes.
const char request[] = "POST /load HTTP/1.1\r\nContent-Length: 4\r\n\r\nload";
// The echo handler's answer: 200, its head, and the body echoed.
constexpr char answerStart[] = "HTTP/1.1 200 OK\r\n";
// These are the blank line that ends the answer's head, then the echoed body. exchange() treats an
// answer as complete once the bytes received so far end with them.
constexpr char answerEnd[] = "\r\n\r\nload";

// Gives the resident set size of this process in KiB, or -1 if /proc/self/statm cannot be opened.
// The second statm field counts resident pages, so 3000 pages of 4096 bytes give 3000 * 4 = 12000
// KiB.
long residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Sends one request and reads its answer, which ends with the echoed body.
bool exchange(int fd)
{
    // The whole request must go out in one call. MSG_NOSIGNAL makes a closed peer show up as a
    // failed send instead of raising SIGPIPE.
    if (send(fd, request, sizeof request - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request - 1))
        return false;
    char buffer[512];
    size_t received = 0;
    // Keeps reading until the tail matches answerEnd. A closed connection, a receive error, or 512
    // bytes without that ending all count as failure.
    while (received < sizeof buffer) {
        const ssize_t count = recv(fd, buffer + received, sizeof buffer - received, 0);
        if (count <= 0)
            return false;
        received += static_cast<size_t>(count);
        // The start is checked only once the tail matches, so an answer with any status line other
        // than 200 OK fails.
        if (received >= sizeof answerEnd - 1 &&
            memcmp(buffer + received - (sizeof answerEnd - 1), answerEnd, sizeof answerEnd - 1) == 0)
            return memcmp(buffer, answerStart, sizeof answerStart - 1) == 0;
    }
    return false;
}

struct ClientResult
{
    int answered = 0;
    int failed = 0;
};

// Opens connections until the deadline, which is checked only between connections. A kept-alive
// client can therefore run up to 100 exchanges past it. Each failed connect or exchange adds one
// to failed and abandons that connection.
void runClient(quint16 port, bool keepAlive, std::chrono::steady_clock::time_point until, ClientResult& result)
{
    while (std::chrono::steady_clock::now() < until) {
        const int fd = openLoopbackConnection(port);
        const int requests = keepAlive ? requestsPerKeptAliveConnection : 1;
        for (int i = 0; i < requests && fd >= 0; ++i) {
            if (!exchange(fd)) {
                ++result.failed;
                break;
            }
            ++result.answered;
        }
        if (fd < 0)
            ++result.failed;
        else
            close(fd);
    }
}

} // namespace

class HttpLoadTest : public HttpServerFixture
{
};

TEST_F(HttpLoadTest, SixtyFourClientsForTenSecondsAreAllAnsweredAndMemoryReturns)
{
    recordExchanges = false;
    // malloc_trim hands freed heap back to the system before each measurement. The comparison then
    // reflects memory still in use, not free memory the allocator kept.
    malloc_trim(0);
    const long residentBefore = residentKiB();

    std::vector<ClientResult> results(clientCount);
    std::atomic<int> finished{0};
    std::vector<std::thread> clients;
    const auto until = std::chrono::steady_clock::now() + runTime;
    for (int i = 0; i < clientCount; ++i) {
        // i is captured by value because the loop variable keeps changing. Each thread writes only
        // its own results element, and the vector is sized beforehand so it never reallocates.
        clients.emplace_back([&, i] {
            runClient(port(), i % 2 == 0, until, results[i]);
            ++finished;
        });
    }
    const bool allFinished = waitUntil([&] { return finished == clientCount; }, 60000);
    // The threads are joined before the assertion, because destroying a std::thread that is still
    // joinable calls std::terminate.
    for (std::thread& client : clients)
        client.join();
    ASSERT_TRUE(allFinished);

    for (int i = 0; i < clientCount; ++i) {
        EXPECT_EQ(results[i].failed, 0) << "client " << i;
        EXPECT_GT(results[i].answered, 10) << "client " << i;
    }
    EXPECT_TRUE(waitUntilAllDeleted());
    malloc_trim(0);
    // Resident memory may grow by less than 4 MiB (4 * 1024 KiB) over the whole run.
    EXPECT_LT(residentKiB() - residentBefore, 4 * 1024) << "KiB before: " << residentBefore;
}
