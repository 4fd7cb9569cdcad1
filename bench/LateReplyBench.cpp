// The daemon polling two simulated grippers (slave ids 9 and 2) on the virtual
// tool port through a relay that holds back a share of the replies until
// 20 ms past their deadline, or loses them (bench/late_reply_relay.py), in a
// mount namespace of its own (needs root). In one run of each daemon given:
// phases with no reply held back or lost, 1 % and 5 % of the replies held
// back, and 1 % and 5 % lost, each giving the requests per second (and their
// share of the first phase's) and the longest gap between two polls (input
// reads) of each gripper. Then, on a fresh daemon for each
// id, that id falls silent: the longest gap between two polls of the other
// gripper, and between two requests of any kind to it (the probe of the
// rescan that follows among them), over the seconds before and after.
//
// Usage: late_reply_bench [SECONDS] [ROUNDS] [NAME=DAEMON ...]
// SECONDS a phase (default 25), ROUNDS of each silent id (default 2); without
// daemons given, the gripper_driver of this tree. Run by hand
// (bench/run-late-reply-bench.sh), never by ctest.

#include "GripperSimulator.h"
#include "InteractiveChild.h"
#include "PrivateSerialDevices.h"
#include "TextClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

const QString toolPortLink = QStringLiteral("/dev/ttyVirtualTool");
const QList<int> slaveIds = {9, 2};
constexpr int lateByMs = 20;
constexpr int startTimeoutMs = 30000;
constexpr int answerTimeoutMs = 5000;
// Before the silent phase, and in it.
constexpr int beforeSilenceMs = 2000;
constexpr int silenceMs = 5000;

struct Request
{
    double ms;
    QString hex;
};

// What the relay received in a span of its clock.
struct Traffic
{
    double startMs = 0;
    double endMs = 0;
    std::vector<Request> requests;
};

// The relay between the simulated bus and the daemon's port.
class Relay
{
public:
    explicit Relay(const QString& busDevice)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(LATE_REPLY_RELAY_SCRIPT), QStringLiteral("--device"), busDevice,
                       QStringLiteral("--link"), toolPortLink});
        ready = readChildLine(process, answerTimeoutMs).startsWith(QLatin1String("ready "));
        lastQueryMs = take().endMs;
    }

    ~Relay() { quitChild(process); }

    bool isReady() const { return ready; }

    void hold(double share) { command(QStringLiteral("hold %1 %2").arg(share).arg(lateByMs)); }
    void lose(double share) { command(QStringLiteral("lose %1").arg(share)); }
    int held() { return command(QStringLiteral("held")).toInt(); }
    int lost() { return command(QStringLiteral("lost")).toInt(); }

    // The requests since the last call.
    Traffic take()
    {
        const QString path = directory.filePath(QStringLiteral("requests"));
        // "COUNT MILLISECONDS": the latter the relay's time now.
        const QStringList answer = command(QStringLiteral("log ") + path).split(QLatin1Char(' '));
        Traffic traffic{lastQueryMs, answer.value(1).toDouble(), {}};
        lastQueryMs = traffic.endMs;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return traffic;
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
            if (fields.size() == 2)
                traffic.requests.push_back({fields[0].toDouble(), QString::fromLatin1(fields[1])});
        }
        return traffic;
    }

private:
    QString command(const QString& line)
    {
        process.write((line + QLatin1Char('\n')).toUtf8());
        const QString answer = readChildLine(process, answerTimeoutMs);
        return answer.startsWith(QLatin1String("ok")) ? answer.mid(3) : QString();
    }

    QTemporaryDir directory;
    QProcess process;
    bool ready = false;
    double lastQueryMs = 0;
};

// A daemon binary on the virtual tool port, its log dropped.
class Daemon
{
public:
    explicit Daemon(const QString& path)
    {
        const QList<int> ports = freeTcpPorts(2);
        process.setWorkingDirectory(directory.path());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(path, {QStringLiteral("--considerToolPort"), QStringLiteral("-p"), QString::number(ports[0]),
                             QStringLiteral("--xp"), QString::number(ports[1])});
        process.waitForStarted(answerTimeoutMs);
    }

    ~Daemon()
    {
        process.terminate();
        if (!process.waitForFinished(answerTimeoutMs)) {
            process.kill();
            process.waitForFinished(answerTimeoutMs);
        }
    }

private:
    QTemporaryDir directory;
    QProcess process;
};

QString slaveHex(int slaveId)
{
    return QStringLiteral("%1").arg(slaveId, 2, 16, QLatin1Char('0'));
}

// An input read (registers 2000..2002) of the slave: what a poll begins with.
bool isPollOf(const Request& request, int slaveId)
{
    return request.hex.startsWith(slaveHex(slaveId) + QLatin1String("0307d0"));
}

// Any request to the slave: a poll, a write of its output, or a probe of a rescan.
bool isRequestTo(const Request& request, int slaveId)
{
    return request.hex.startsWith(slaveHex(slaveId));
}

// The longest time in the span without a request of the slave that counts, in seconds.
double longestGap(const Traffic& traffic, int slaveId, bool (*counts)(const Request&, int) = isPollOf)
{
    double previous = traffic.startMs;
    double longest = 0;
    for (const Request& request : traffic.requests) {
        if (!counts(request, slaveId))
            continue;
        longest = std::max(longest, request.ms - previous);
        previous = request.ms;
    }
    return std::max(longest, traffic.endMs - previous) / 1000.0;
}

double requestsPerSecond(const Traffic& traffic)
{
    return static_cast<double>(traffic.requests.size()) * 1000.0 / (traffic.endMs - traffic.startMs);
}

// Waits until the daemon polls every gripper steadily.
bool waitForPolling(Relay& relay)
{
    QDeadlineTimer deadline(startTimeoutMs);
    relay.take();
    while (!deadline.hasExpired()) {
        QThread::msleep(2000);
        const Traffic traffic = relay.take();
        if (std::all_of(slaveIds.cbegin(), slaveIds.cend(), [&](int id) { return longestGap(traffic, id) < 0.5; }))
            return true;
    }
    return false;
}

// The bus, the relay and a daemon polling the grippers through it.
struct Setup
{
    explicit Setup(const QString& daemonPath) : relay(simulator.portPath()), daemon(daemonPath)
    {
        started = simulator.isReady() && relay.isReady() && waitForPolling(relay);
    }

    GripperSimulator simulator{slaveIds};
    Relay relay;
    Daemon daemon;
    bool started = false;
};

// A phase of the relay: the shares of the replies it holds back and loses.
struct Phase
{
    const char* name;
    double held;
    double lost;
};

const Phase phases[] = {
    {"none held back or lost", 0.0, 0.0}, {"1 % held back", 0.01, 0.0}, {"5 % held back", 0.05, 0.0},
    {"1 % lost", 0.0, 0.01},              {"5 % lost", 0.0, 0.05},
};

bool runRelayPhases(const QString& name, const QString& daemonPath, int seconds)
{
    Setup setup(daemonPath);
    if (!setup.started) {
        std::fprintf(stderr, "%s: the daemon did not poll both grippers\n", qPrintable(name));
        return false;
    }
    double baseRate = 0;
    for (const Phase& phase : phases) {
        setup.relay.hold(phase.held);
        setup.relay.lose(phase.lost);
        const int heldBefore = setup.relay.held();
        const int lostBefore = setup.relay.lost();
        setup.relay.take();
        QThread::sleep(static_cast<unsigned long>(seconds));
        const Traffic traffic = setup.relay.take();
        const double rate = requestsPerSecond(traffic);
        baseRate = baseRate == 0 ? rate : baseRate;
        std::printf("%-10s %-22s: %6.1f requests/s (%.2fx), longest gap between polls: 9 %.2f s, 2 %.2f s "
                    "(%d replies held, %d lost)\n",
                    qPrintable(name), phase.name, rate, rate / baseRate, longestGap(traffic, 9),
                    longestGap(traffic, 2), setup.relay.held() - heldBefore, setup.relay.lost() - lostBefore);
        std::fflush(stdout);
    }
    return true;
}

QString secondsList(const std::vector<double>& seconds)
{
    QStringList texts;
    for (double value : seconds)
        texts.append(QString::number(value, 'f', 2));
    return texts.join(QStringLiteral(", "));
}

bool runSilentId(const QString& name, const QString& daemonPath, int silentId, int rounds)
{
    const int healthyId = silentId == 9 ? 2 : 9;
    std::vector<double> pollGaps;
    std::vector<double> requestGaps;
    for (int round = 0; round < rounds; ++round) {
        Setup setup(daemonPath);
        if (!setup.started) {
            std::fprintf(stderr, "%s: the daemon did not poll both grippers\n", qPrintable(name));
            return false;
        }
        setup.relay.take();
        QThread::msleep(beforeSilenceMs);
        setup.simulator.setFault(silentId, QStringLiteral("mute"));
        QThread::msleep(silenceMs);
        const Traffic traffic = setup.relay.take();
        pollGaps.push_back(longestGap(traffic, healthyId));
        requestGaps.push_back(longestGap(traffic, healthyId, isRequestTo));
    }
    std::printf("%-10s id %d silent: longest gap of %d between polls %.2f s (rounds: %s s), between any requests "
                "%.2f s (rounds: %s s)\n",
                qPrintable(name), silentId, healthyId, *std::max_element(pollGaps.begin(), pollGaps.end()),
                qPrintable(secondsList(pollGaps)), *std::max_element(requestGaps.begin(), requestGaps.end()),
                qPrintable(secondsList(requestGaps)));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const int seconds = arguments.value(0).toInt() > 0 ? arguments.value(0).toInt() : 25;
    const int rounds = arguments.value(1).toInt() > 0 ? arguments.value(1).toInt() : 2;
    std::vector<std::pair<QString, QString>> daemons;
    for (const QString& argument : arguments.mid(2)) {
        const int equals = argument.indexOf(QLatin1Char('='));
        daemons.emplace_back(argument.left(equals), QFileInfo(argument.mid(equals + 1)).absoluteFilePath());
    }
    if (daemons.empty())
        daemons.emplace_back(QStringLiteral("this tree"), QStringLiteral(GRIPPER_DRIVER_PATH));
    if (!makeSerialDevicesPrivate()) {
        std::fprintf(stderr, "cannot make the serial devices private (needs root)\n");
        return 1;
    }
    bool complete = true;
    for (const auto& [name, path] : daemons)
        complete = runRelayPhases(name, path, seconds) && complete;
    for (const int silentId : slaveIds) {
        for (const auto& [name, path] : daemons)
            complete = runSilentId(name, path, silentId, rounds) && complete;
    }
    return complete ? 0 : 1;
}
