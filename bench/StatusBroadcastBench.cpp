// The status broadcast to 1, 100 and 1000 WebSocket clients: the daemon's
// WebSocket server and status factories over two simulated grippers polled by
// the gripper list, with a broadcast thread that publishes every 500 ms as
// the daemon's does and notes when. For each client count: the process's CPU
// use (the list thread's polling included; the 0-client row is the baseline),
// its resident memory, and the delay from a publish to each client's receipt
// (p50, p99), measured by a client process of its own on other cores that
// reads every connection through epoll and times each text as its last byte
// arrives.
//
// Usage: status_broadcast_bench [seconds per client count, default 10]
// (run by bench/run-status-broadcast-bench.sh, which pins it to cores 0 and 1)
//        status_broadcast_bench --clients PORT COUNT SECONDS (the client process)

#include "DriverGripperWebSocketServer.h"
#include "GripperSimulator.h"
#include "GripperStatusBroadcaster.h"
#include "GripperStatusDtoFactory.h"
#include "GrippersStatusDtoFactory.h"
#include "ListedSerialPorts.h"
#include "list/GripperList.h"
#include "service/GripperService.h"
#include "upgrade/GripperFirmwareUpgradeService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto period = std::chrono::milliseconds(500);

double seconds(Clock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Publishes every period on a thread of its own and keeps the publish times.
class PublishClock
{
public:
    explicit PublishClock(Gripper::GripperStatusBroadcaster& broadcaster)
        : thread([this, &broadcaster] {
              for (auto next = Clock::now(); !stop; next += period) {
                  std::this_thread::sleep_until(next);
                  {
                      std::lock_guard<std::mutex> lock(mutex);
                      times.push_back(seconds(Clock::now()));
                  }
                  broadcaster.broadcastStatus();
              }
          })
    {
    }

    ~PublishClock()
    {
        stop = true;
        thread.join();
    }

    // The delay of each receipt after the last publish before it, in ms.
    std::vector<double> delays(const std::vector<double>& receipts)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<double> result;
        for (double receipt : receipts) {
            const auto after = std::upper_bound(times.begin(), times.end(), receipt);
            if (after != times.begin())
                result.push_back(1000 * (receipt - *(after - 1)));
        }
        return result;
    }

private:
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> times;
    std::thread thread;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

// The client process: COUNT connections upgraded with a fixed key, then every
// server frame read until SECONDS have passed; prints "connected" once all
// are open, then the steady_clock time of each text's last byte, one a line.
int runClients(int port, int count, int runSeconds)
{
    const QByteArray request = "GET /bench HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n\r\n";
    const int poller = epoll_create1(0);
    std::vector<QByteArray> buffers(static_cast<std::size_t>(count));
    std::vector<bool> upgraded(static_cast<std::size_t>(count), false);
    std::vector<int> descriptors;
    for (int i = 0; i < count; ++i) {
        const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::send(descriptor, request.constData(), request.size(), 0) != request.size())
            return 1;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<quint32>(i);
        epoll_ctl(poller, EPOLL_CTL_ADD, descriptor, &event);
        descriptors.push_back(descriptor);
    }
    std::vector<double> receipts;
    int open = 0;
    bool announced = false;
    Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    std::vector<epoll_event> events(256);
    char chunk[65536];
    while (Clock::now() < end) {
        const int ready = epoll_wait(poller, events.data(), static_cast<int>(events.size()), 100);
        const double now = seconds(Clock::now());
        for (int e = 0; e < ready; ++e) {
            const std::size_t i = events[e].data.u32;
            const ssize_t size = ::recv(descriptors[i], chunk, sizeof chunk, 0);
            if (size <= 0)
                return 1;
            QByteArray& buffer = buffers[i];
            buffer.append(chunk, static_cast<int>(size));
            if (!upgraded[i]) {
                const int headerEnd = buffer.indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    continue;
                buffer.remove(0, headerEnd + 4);
                upgraded[i] = true;
                ++open;
            }
            // Unmasked server frames: 7-bit length, or 126 and a 16-bit length.
            while (buffer.size() >= 2) {
                const int shortLength = static_cast<quint8>(buffer[1]) & 0x7F;
                const int header = shortLength == 126 ? 4 : 2;
                if (buffer.size() < header)
                    break;
                const int length = shortLength == 126
                                       ? (static_cast<quint8>(buffer[2]) << 8 | static_cast<quint8>(buffer[3]))
                                       : shortLength;
                if (buffer.size() < header + length)
                    break;
                if ((static_cast<quint8>(buffer[0]) & 0x0F) == 0x1)
                    receipts.push_back(now);
                buffer.remove(0, header + length);
            }
        }
        if (!announced && open == count) {
            announced = true;
            std::printf("connected\n");
            std::fflush(stdout);
            end = Clock::now() + std::chrono::seconds(runSeconds);
        }
    }
    for (double receipt : receipts)
        std::printf("%.9f\n", receipt);
    return 0;
}

// One row: clients connect, the broadcast runs for the given seconds, the clients report.
void measure(Gripper::GripperStatusBroadcaster& broadcaster, int port, int clients, int runSeconds)
{
    QProcess process;
    process.start(QStringLiteral("taskset"), {"-c", "2-7", QCoreApplication::applicationFilePath(), "--clients",
                                              QString::number(port), QString::number(clients),
                                              QString::number(runSeconds)});
    while (!process.canReadLine() && process.waitForReadyRead(60000)) {
    }
    process.readLine();

    PublishClock publishing(broadcaster);
    const double cpuAtStart = cpuSeconds();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(runSeconds));
    const double cpu = cpuSeconds() - cpuAtStart;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long resident = residentKilobytes();

    process.waitForFinished(60000);
    std::vector<double> receipts;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            receipts.push_back(line.toDouble());
    }
    const std::vector<double> delays = publishing.delays(receipts);
    std::printf("| %7d | %6.2f %% | %7.1f MiB | %6zu | %7.2f ms | %7.2f ms |\n", clients, 100 * cpu / elapsed,
                resident / 1024.0, delays.size(), percentile(delays, 0.5), percentile(delays, 0.99));
    std::fflush(stdout);
}

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--clients") == 0)
        return runClients(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    // The event dispatcher the daemon gives its threads.
    qputenv("QT_NO_THREADED_GLIB", "1");
    QCoreApplication application(argc, argv);
    const int runSeconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    qInstallMessageHandler(dropMessages);

    GripperSimulator simulator({2, 9});
    if (!simulator.isReady()) {
        std::fprintf(stderr, "the simulated gripper bus did not start\n");
        return 1;
    }
    auto list = std::make_shared<Gripper::GripperList>(
        scannerOver(std::make_shared<ListedSerialPorts>(QStringList{simulator.portPath()})), false);
    list->start();
    QProcessWrapper process;
    auto service = std::make_shared<Gripper::GripperService>(
        list, std::make_shared<Gripper::GripperSignalWaiter>(),
        std::make_unique<Gripper::GripperFirmwareUpgradeService>(
            &process, std::make_shared<Gripper::VKModbusCustomFactory>(),
            std::make_shared<Gripper::VK2FingerGripperFactory>()));
    QDeadlineTimer deadline(10000);
    while (service->getDiscoveredSlaveIds() != QVector<quint8>{2, 9}) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the grippers were not found\n");
            return 1;
        }
        QThread::msleep(10);
    }

    QTcpServer portFinder;
    portFinder.listen(QHostAddress::LocalHost, 0);
    const int port = portFinder.serverPort();
    portFinder.close();
    auto server = std::make_shared<DriverGripperWebSocketServer>(port);
    server->startServer();
    {
        auto gripperFactory = std::make_shared<Gripper::GripperStatusDtoFactory>(service);
        Gripper::GripperStatusBroadcaster broadcaster(
            std::make_shared<Gripper::GrippersStatusDtoFactory>(service, gripperFactory), server, 500);

        std::printf("| clients | CPU, share of one core | resident memory | texts received | delay p50 | delay p99 |\n"
                    "|---|---|---|---|---|---|\n");
        for (int clients : {0, 1, 100, 1000})
            measure(broadcaster, port, clients, runSeconds);
    }
    server.reset();
    service.reset();
    list->requestInterruption();
    list->wait();
    return 0;
}
