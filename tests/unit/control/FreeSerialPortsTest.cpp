/*
 * Checks FreeSerialPorts::freeUsbPorts with an injected function in place of running fuser, so the
 * decision and the order of calls can be traced without child processes.
 */
#include "modbus/FreeSerialPorts.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Gripper;

namespace {

TEST(FreeSerialPortsTest, FuserDecidesAndTheDevicePathIsListed)
{
    // Exit codes of the two fuser programs: a negative one means "./fuser" did
    // not run, so that "fuser" decides.
    struct Row
    {
        const char* name;
        int localExitCode;
        int pathExitCode;
        bool free;
    };
    // Exit code 1 means nothing holds the port and 0 means something does. A negative code from
    // ./fuser hands the decision to fuser, and if that code is negative as well, the port is not
    // free.
    const Row rows[] = {{"nobody holds it", 1, 0, true},       {"held", 0, 1, false},
                        {"no ./fuser, free", -2, 1, true},      {"no ./fuser, held", -2, 0, false},
                        {"no fuser at all", -2, -2, false},     {"./fuser crashed", -1, 1, true}};
    for (const Row& row : rows) {
        QStringList programsRun;
        const auto exitCodeOf = [&](const QString& program, const QString& portName) {
            programsRun << program + QLatin1Char(' ') + portName;
            return program == QLatin1String("./fuser") ? row.localExitCode : row.pathExitCode;
        };
        // Each port is given as name and device path. The check is asked about the name, and the
        // result holds the path.
        const QVector<QString> free = FreeSerialPorts::freeUsbPorts({{"ttyUSB0", "/dev/ttyUSB0"}}, exitCodeOf);
        EXPECT_EQ(free, row.free ? QVector<QString>{"/dev/ttyUSB0"} : QVector<QString>{}) << row.name;
        EXPECT_EQ(programsRun.first(), QStringLiteral("./fuser ttyUSB0")) << row.name;
        // The second program runs only when ./fuser returns a negative code.
        EXPECT_EQ(programsRun.size(), row.localExitCode < 0 ? 2 : 1) << row.name;
    }
}

TEST(FreeSerialPortsNamesTest, OnlyUsbSerialPortsAreAskedAbout)
{
    QStringList asked;
    const auto exitCodeOf = [&asked](const QString&, const QString& portName) {
        asked << portName;
        return 1;
    };
    const QVector<QString> free = FreeSerialPorts::freeUsbPorts(
        {{"ttyS0", "/dev/ttyS0"}, {"ttyACM1", "/dev/ttyACM1"}, {"tnt0", "/dev/tnt0"}, {"ttyUSB2", "/dev/ttyUSB2"},
         {"TTYUSB3", "/dev/TTYUSB3"}},
        exitCodeOf);
    // Of these five ports, only ttyACM1 and ttyUSB2 are asked about. ttyS0, tnt0 and the
    // upper-case TTYUSB3 are skipped without a call.
    EXPECT_EQ(free, (QVector<QString>{"/dev/ttyACM1", "/dev/ttyUSB2"}));
    EXPECT_EQ(asked, (QStringList{"ttyACM1", "ttyUSB2"}));
}

} // namespace
