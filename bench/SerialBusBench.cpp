// Times the Modbus transport against the simulated gripper bus on a
// pseudo-terminal: three-register reads, a read after a reply that came too
// late, and the probe of a port without grippers.
#include "GripperSimulator.h"
#include "device/VKModbusCustomFactory.h"
#include "discovery/VK2FingerGripperFinder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Gripper;

namespace {

constexpr int reads = 200;

std::shared_ptr<VKModbusCustom> openOn(const GripperSimulator& simulator)
{
    // Opens the transport at 115200 baud on the simulator's port and connects it before returning,
    // so each caller can read at once.
    auto modbus = VKModbusCustomFactory().createModbus(simulator.portPath(), QSerialPort::Baud115200);
    modbus->connectToDevice();
    return modbus;
}

int timeReads()
{
    GripperSimulator simulator({9});
    const auto modbus = openOn(simulator);
    std::vector<double> milliseconds;
    for (int i = 0; i < reads; ++i) {
        QElapsedTimer clock;
        clock.start();
        // A read counts only when exactly three registers come back; the first failure ends the
        // run with 1, which main returns as the exit code.
        if (modbus->readRegisters(9, 2000, 3).size() != 3) {
            std::fprintf(stderr, "read %d failed: %s\n", i, qPrintable(modbus->errorString()));
            return 1;
        }
        milliseconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    // After sorting, index size / 2 is the median: with 200 reads, element 100. The last element
    // is the worst.
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("driver transport: %d reads of 3 registers: median %.2f ms, worst %.2f ms\n", reads,
                milliseconds[milliseconds.size() / 2], milliseconds.back());
    return 0;
}

// The price of a reply that came too late: the next read of as many other
// registers waits until that reply has come and gone.
void timeReadAfterALateReply()
{
    constexpr int rounds = 10;
    GripperSimulator simulator({9});
    const auto modbus = openOn(simulator);
    // The late reply is set to 20 ms past the deadline for a three-register read, so the first
    // read below always misses it.
    const int deadlineMs = modbus->getConstraints().deadlineFor(3);
    std::vector<double> milliseconds;
    for (int i = 0; i < rounds; ++i) {
        simulator.setDelay(9, deadlineMs + 20);
        // The result is ignored: this read is expected to fail and only leaves its reply late on
        // the line.
        modbus->readRegisters(9, 2000, 3);
        // The delay is cleared before the clock starts, so the timed read pays only for the
        // earlier late reply.
        simulator.setDelay(9, 0);
        QElapsedTimer clock;
        clock.start();
        // Reads registers 2003..2005: the same count as the late read, but other registers.
        const bool read = modbus->readRegisters(9, 2003, 3).size() == 3;
        milliseconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // A failed read is reported but its time stays in the figures.
        if (!read)
            std::fprintf(stderr, "read after a late reply failed: %s\n", qPrintable(modbus->errorString()));
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("read after a reply %d ms late (%d ms deadline): median %.2f ms, worst %.2f ms\n", deadlineMs + 20,
                deadlineMs, milliseconds[milliseconds.size() / 2], milliseconds.back());
}

void timeEmptyPortProbe(const QString& linkName)
{
    // No slave ids, so the probe finds no gripper and its time is spent waiting for replies.
    GripperSimulator simulator({}, {}, linkName);
    const auto modbus = openOn(simulator);
    QElapsedTimer clock;
    clock.start();
    const auto found = VK2FingerGripperFinder().scanPort(modbus);
    std::printf("probe of an empty port named %s (%d ms reply time-out): %lld ms, %zu grippers\n",
                qPrintable(linkName), modbus->getConstraints().getTimeout(), clock.elapsed(), found.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Only this result sets the exit code; the other timings are just printed.
    const int result = timeReads();
    timeReadAfterALateReply();
    timeEmptyPortProbe(QStringLiteral("ttyUSB0"));
    timeEmptyPortProbe(QStringLiteral("tnt0"));
    return result;
}
