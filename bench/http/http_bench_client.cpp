// Load client for the HTTP and XML-RPC benchmarks: CLIENTS threads send
// "GET /bench" to 127.0.0.1:PORT for SECONDS, each request on a fresh
// connection that the server closes ("fresh", asking for Connection: close)
// or on kept-alive connections ("keepalive"); or ("xmlrpc") the call
// isGripperConnected(9) to /RPC2, each on a fresh connection, whose answer
// must be 200 with a boolean. Prints requests/s, p50 and p99 latency in
// microseconds, and the number of failed exchanges (refused, reset, timed
// out or answered otherwise).
//
//     http_bench_client PORT CLIENTS fresh|keepalive|xmlrpc SECONDS
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A fresh request asks for Connection: close, so the server closes the connection and
// readUntilClosed can see where the answer ends.
const char freshRequest[] = "GET /bench HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
const char keptAliveRequest[] = "GET /bench HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string xmlRpcBody = "<?xml version=\"1.0\"?><methodCall><methodName>isGripperConnected</methodName>"
                               "<params><param><value><i4>9</i4></value></param></params></methodCall>";
// Content-Length comes from the body's actual size, so it always matches the body above.
const std::string xmlRpcRequest = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                  "Content-Type: text/xml\r\nContent-Length: " +
                                  std::to_string(xmlRpcBody.size()) + "\r\n\r\n" + xmlRpcBody;

// Each thread owns one Result, so no locking is needed. Latencies are recorded only for successful
// exchanges, and everything else adds to failed.
struct Result
{
    std::vector<unsigned> latenciesUs;
    long failed = 0;
};

// TCP_NODELAY sends small requests at once. The 5 s receive timeout turns a stalled server into a
// failed exchange instead of a hang. Returns -1 when the connection is refused.
int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, size_t size)
{
    // A partial send counts as a failure and is not retried.
    return send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

bool isOk(const char* response, size_t size)
{
    // Checks for "HTTP/1." and then the status at bytes 9 to 11. For example, "HTTP/1.1 200 OK"
    // holds "200" at byte 9.
    return size >= 12 && memcmp(response, "HTTP/1.", 7) == 0 && memcmp(response + 9, "200", 3) == 0;
}

// Reads one response whose body is delimited by Content-Length.
bool readResponse(int fd)
{
    // Reads into one 4096-byte buffer until the head has ended and Content-Length body bytes
    // follow it. A missing header means a length of 0. A close, a timeout or a response larger
    // than the buffer gives false.
    char buffer[4096];
    size_t received = 0;
    while (received < sizeof buffer) {
        const ssize_t count = recv(fd, buffer + received, sizeof buffer - received, 0);
        if (count <= 0)
            return false;
        received += static_cast<size_t>(count);
        const char* headEnd = static_cast<const char*>(memmem(buffer, received, "\r\n\r\n", 4));
        if (!headEnd)
            continue;
        long length = 0;
        for (const char* line = buffer; line && line < headEnd;
             line = static_cast<const char*>(memchr(line, '\n', headEnd - line))) {
            // memchr stops on the '\n', so this steps past it. The first line starts at buffer
            // itself and is not moved.
            line += (*line == '\n');
            if (strncasecmp(line, "content-length:", 15) == 0)
                length = strtol(line + 15, nullptr, 10);
        }
        if (buffer + received >= headEnd + 4 + length)
            return isOk(buffer, received);
    }
    return false;
}

// Reads until the server closes the connection; the answer must be 200 and
// hold the text, when one is given.
bool readUntilClosed(int fd, const char* text)
{
    char buffer[4096];
    size_t received = 0;
    for (;;) {
        // Once 3072 bytes have arrived, every read lands in the buffer's last 1024 bytes. The
        // status line at the start is kept while later bytes overwrite one another, and the text
        // is searched for only within the buffer.
        const ssize_t count = recv(fd, buffer + std::min(received, sizeof buffer - 1024), 1024, 0);
        if (count < 0)
            return false;
        if (count == 0)
            return isOk(buffer, received) &&
                   (!text || memmem(buffer, std::min(received, sizeof buffer), text, strlen(text)));
        received += static_cast<size_t>(count);
    }
}

unsigned elapsedUs(Clock::time_point start)
{
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// Each timed iteration covers connect, send and reading until the server closes. The socket is
// closed here whether the exchange worked or not.
void runFresh(int port, const std::string& request, const char* answerText, Clock::time_point until,
              Result& result)
{
    while (Clock::now() < until) {
        const auto start = Clock::now();
        const int fd = connectTo(port);
        const bool ok = fd >= 0 && sendAll(fd, request.data(), request.size()) && readUntilClosed(fd, answerText);
        if (fd >= 0)
            close(fd);
        if (ok)
            result.latenciesUs.push_back(elapsedUs(start));
        else
            ++result.failed;
    }
}

// Reuses one connection for as long as exchanges succeed. After a failure the connection is
// closed, and the next pass opens a new one.
void runKeptAlive(int port, Clock::time_point until, Result& result)
{
    int fd = -1;
    while (Clock::now() < until) {
        if (fd < 0)
            fd = connectTo(port);
        const auto start = Clock::now();
        if (fd >= 0 && sendAll(fd, keptAliveRequest, sizeof keptAliveRequest - 1) && readResponse(fd)) {
            result.latenciesUs.push_back(elapsedUs(start));
            continue;
        }
        ++result.failed;
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    if (fd >= 0)
        close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s PORT CLIENTS fresh|keepalive|xmlrpc SECONDS\n", argv[0]);
        return 2;
    }
    const int port = atoi(argv[1]);
    const int clients = atoi(argv[2]);
    const bool keepAlive = strcmp(argv[3], "keepalive") == 0;
    const bool xmlRpc = strcmp(argv[3], "xmlrpc") == 0;
    // SECONDS may be fractional, for example 0.5.
    const auto duration = std::chrono::duration<double>(atof(argv[4]));

    std::vector<Result> results(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration_cast<Clock::duration>(duration);
    for (Result& result : results) {
        // Reserving about a million entries up front keeps vector growth out of the timed loop.
        result.latenciesUs.reserve(1 << 20);
        // Each thread holds a reference to its own element of results. results is never resized
        // after this point, so those references stay valid.
        threads.emplace_back([&] {
            if (keepAlive)
                runKeptAlive(port, until, result);
            else if (xmlRpc)
                runFresh(port, xmlRpcRequest, "<boolean>", until, result);
            else
                runFresh(port, freshRequest, nullptr, until, result);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Elapsed time runs up to the last join, so exchanges that finish after the deadline are
    // counted in both the total and the time.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<unsigned> all;
    long failed = 0;
    for (const Result& result : results) {
        all.insert(all.end(), result.latenciesUs.begin(), result.latenciesUs.end());
        failed += result.failed;
    }
    std::sort(all.begin(), all.end());
    // The index is p * (n - 1), truncated. For example, with 100 latencies, 0.99 gives 98.01 and
    // so index 98. An empty list gives 0.
    const auto percentile = [&](double p) { return all.empty() ? 0u : all[static_cast<size_t>(p * (all.size() - 1))]; };
    // Columns: requests per second, p50 us, p99 us and failed exchanges.
    printf("%10.0f %8u %8u %8ld\n", all.size() / seconds, percentile(0.50), percentile(0.99), failed);
    return 0;
}
