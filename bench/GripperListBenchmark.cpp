// Steady polling of two simulated grippers by the gripper list, throttled and
// unthrottled, idle and while a client changes their position requests ten
// times a second: steps per second, the share of steps that carry exactly one
// bus transaction, and the list thread's CPU time per second of polling.
//
// Usage: gripper_list_bench [seconds per mode, default 5]

#include "GripperSimulator.h"
#include "ListedSerialPorts.h"
#include "list/GripperList.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

const QString listThreadName = QStringLiteral("GripperList");

// User and system CPU time of the named thread of this process, in ms.
double threadCpuMs(const QString& threadName)
{
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = QStringLiteral("/proc/self/task/") + task;
        QFile comm(base + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != threadName)
            continue;
        QFile stat(base + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // Fields after the command's closing parenthesis start with field 3 (state);
        // utime and stime are fields 14 and 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
        return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

// A step begins with an input read (registers 2000) or an output write
// (registers 1000); the counter reads of an input update belong to its step.
bool beginsStep(const QString& frame)
{
    const QString request = frame.mid(2, 6);
    return request == QLatin1String("0307d0") || request == QLatin1String("1003e8");
}

struct Measurement
{
    double seconds = 0;
    int steps = 0;
    int singleTransactionSteps = 0;
    int transactions = 0;
    double cpuMs = 0;
};

void countSteps(const QStringList& frames, Measurement& measurement)
{
    int inStep = 0;
    const auto endStep = [&] {
        if (inStep == 0)
            return;
        ++measurement.steps;
        measurement.singleTransactionSteps += inStep == 1 ? 1 : 0;
    };
    for (const QString& frame : frames) {
        if (beginsStep(frame)) {
            endStep();
            inStep = 0;
        }
        if (beginsStep(frame) || inStep > 0)
            ++inStep;
        ++measurement.transactions;
    }
    endStep();
}

Measurement measure(Gripper::GripperList& list, GripperSimulator& simulator, int seconds, bool commanded)
{
    std::atomic<bool> stop{false};
    std::thread client([&] {
        for (quint8 position = 0; commanded && !stop; position = static_cast<quint8>(position + 50)) {
            for (quint8 slaveId : {2, 9})
                list.getGripperFromSlaveId(slaveId)->setPositionRequest(position);
            QThread::msleep(100);
        }
    });
    QThread::msleep(300);
    simulator.receivedFrames();
    Measurement measurement;
    const double cpuAtStart = threadCpuMs(listThreadName);
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    measurement.cpuMs = threadCpuMs(listThreadName) - cpuAtStart;
    countSteps(simulator.receivedFrames(), measurement);
    measurement.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    stop = true;
    client.join();
    return measurement;
}

void report(const char* mode, const Measurement& m)
{
    std::printf("%-22s %7.1f steps/s  %7.1f transactions/s  %5.1f %% of steps with one transaction  "
                "%6.1f ms CPU per s\n",
                mode, m.steps / m.seconds, m.transactions / m.seconds,
                m.steps ? 100.0 * m.singleTransactionSteps / m.steps : 0.0, m.cpuMs / m.seconds);
}

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qInstallMessageHandler(dropMessages);

    GripperSimulator simulator({2, 9});
    if (!simulator.isReady()) {
        std::fprintf(stderr, "the simulated gripper bus did not start\n");
        return 1;
    }
    Gripper::GripperList list(scannerOver(std::make_shared<ListedSerialPorts>(QStringList{simulator.portPath()})),
                              false);
    list.setObjectName(listThreadName);
    list.start();
    QDeadlineTimer deadline(10000);
    while (list.getDiscoveredSlaveIds() != QVector<quint8>{2, 9} || list.getPrintableState() != "RUNNING") {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the grippers were not found\n");
            return 1;
        }
        QThread::msleep(10);
    }
    for (const bool throttled : {true, false}) {
        list.setThrottled(throttled);
        for (const bool commanded : {false, true}) {
            const QByteArray mode = QByteArray(throttled ? "throttled" : "unthrottled") + (commanded ? ", commanded" : ", idle");
            report(mode.constData(), measure(list, simulator, seconds, commanded));
        }
    }
    list.requestInterruption();
    list.wait();
    return 0;
}
