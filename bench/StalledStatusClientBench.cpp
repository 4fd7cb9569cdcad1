// WebSocket clients that stop reading, against the real daemon broadcasting
// the status of four simulated grippers on the tool port (in a mount
// namespace of its own, as the tests do). Every 10 s it prints what the
// daemon's kernel holds to send to each (tx_queue in /proc/net/tcp). The
// first client reads again after 100 s, before the daemon's idle time-out
// (ping at 105 s, close at 120 s) ends its connection: what comes then is
// everything held for it, in the daemon, its kernel and the client's own
// receive buffer; the test fails when that is over 128 KiB. The second one
// stalls for the whole run.
//
// Usage: STALL_SECONDS=300 stalled_status_client_bench (default 300 s; run by
// bench/run-stalled-client-bench.sh). A GoogleTest program for the tests'
// fixtures, never run by ctest.

#include "DaemonOnToolPort.h"
#include "KernelQueues.h"
#include "SilentWebSocketClient.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

constexpr int sampleMs = 10000;
// Before the daemon pings an idle client, at 105 s.
constexpr int firstStallSeconds = 100;
const QList<int> slaveIds = {9, 2, 3, 4};

} // namespace

TEST(StalledStatusClientBench, HoldsLittleForAClientThatStopsReading)
{
    bool given = false;
    const int asked = qEnvironmentVariableIntValue("STALL_SECONDS", &given);
    const int seconds = given ? std::max(firstStallSeconds + 10, asked) : 300;
    DaemonOnToolPort bus(slaveIds, {}, true);
    TextClient text(bus.textPort());
    ASSERT_EQ(text.getUntil("SID", DaemonOnToolPort::slaveIdList(slaveIds), DaemonOnToolPort::discoveryTimeoutMs),
              DaemonOnToolPort::slaveIdList(slaveIds));
    const auto port = static_cast<quint16>(bus.webSocketPort());
    SilentWebSocketClient first(port);
    SilentWebSocketClient second(port);
    ASSERT_TRUE(first.isConnected() && second.isConnected());

    std::printf("%8s %24s %24s\n", "seconds", "kernel send, first (B)", "kernel send, second (B)");
    qint64 largest = 0;
    qint64 firstHeld = -1;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < seconds * 1000LL) {
        // The daemon's log is read meanwhile: a daemon whose log is not read blocks.
        bus.daemon.collectLogFor(sampleMs);
        const qint64 firstQueue = kernelSendQueue(port, first.localPort());
        const qint64 secondQueue = kernelSendQueue(port, second.localPort());
        largest = std::max({largest, firstQueue, secondQueue});
        std::printf("%8lld %24lld %24lld\n", elapsed.elapsed() / 1000, firstQueue, secondQueue);
        if (firstHeld < 0 && elapsed.elapsed() >= firstStallSeconds * 1000LL) {
            // Less than the period of the broadcast: the reading ends once the queues are empty.
            bool ended = false;
            firstHeld = first.drain(200, &ended).size();
            std::printf("first client, after %d s: %lld B held for it in all\n", firstStallSeconds, firstHeld);
        }
        std::fflush(stdout);
    }
    std::printf("largest kernel send queue: %lld B\n", largest);
    EXPECT_LT(firstHeld, 128 * 1024);
    EXPECT_LT(largest, 128 * 1024);
}
