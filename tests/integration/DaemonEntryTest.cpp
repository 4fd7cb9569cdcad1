/*
 * Integration tests of how the daemon starts and ends: each launches a DaemonProcess and checks
 * its stderr log, exit code and exit status. Parameterised suites cover refused port arguments and
 * four quit signals; single tests cover the temp directory line, the SIGSEGV backtrace report in
 * file and stderr, and the open-file limit.
 */
#include "DaemonProcess.h"
#include "TextClient.h"

#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>
#include <gtest/gtest.h>

namespace {

// Tests that only need a running daemon wait for this log prefix before acting on it.
const QByteArray started = "Info: The application temp directory is";
// Logged once every handler is installed, the crash report's among them.
const QByteArray serving = "Info: Starting DriverGripperXmlRpcServer...";

// Ports of their own, so that daemons of tests that run in parallel do not meet.
QStringList freePorts()
{
    const QList<int> ports = freeTcpPorts(2);
    return {"-p", QString::number(ports[0]), "--xp", QString::number(ports[1])};
}

// A refused command line and the parameter name its critical line must quote.
struct RefusedCase
{
    QStringList arguments;
    QString valueName;
};

class RefusedPortTest : public ::testing::TestWithParam<RefusedCase>
{
};

class QuitSignalTest : public ::testing::TestWithParam<int>
{
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Crashes a fresh daemon and returns the report of its backtrace file, after
// checking that the same report went to stderr (where lines that other
// threads log meanwhile may follow it).
QByteArray crashReport(DaemonProcess& daemon)
{
    // Waiting for the serving line ensures the crash handler is installed before SIGSEGV arrives.
    EXPECT_TRUE(daemon.waitForLog(serving));
    daemon.sendSignal(SIGSEGV);
    EXPECT_TRUE(daemon.waitForExit(5000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 1 means the process ended itself after reporting, rather than being
    // killed by the signal.
    EXPECT_EQ(daemon.exitCode(), 1);
    const QByteArray report = readFile(daemon.workingDirectory() + "/gripper_driver-backtrace.log");
    EXPECT_TRUE(daemon.standardError().contains(report));
    return report;
}

} // namespace

TEST_P(RefusedPortTest, LogsOneCriticalLineAndExitsWithOne)
{
    DaemonProcess daemon(GetParam().arguments);
    ASSERT_TRUE(daemon.waitForExit(5000));
    EXPECT_EQ(daemon.exitCode(), 1);
    // Anchored at both ends: stderr must be exactly one timestamped line ending in CR LF, with
    // nothing else logged.
    const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d{6}> Critical: Command line parameter \"") +
                                  GetParam().valueName +
                                  QStringLiteral("\" should an integer in range \\[1025, 65535\\]\r\n$"));
    const QString output = QString::fromLocal8Bit(daemon.standardError());
    EXPECT_TRUE(line.match(output).hasMatch()) << output.toStdString();
}

// Both bounds just outside the range, a non-number, and the --wp option with its own parameter
// name.
INSTANTIATE_TEST_SUITE_P(Ports, RefusedPortTest,
                         ::testing::Values(RefusedCase{{"-p", "1024"}, "port number"},
                                           RefusedCase{{"-p", "65536"}, "port number"},
                                           RefusedCase{{"-p", "abc"}, "port number"},
                                           RefusedCase{{"--wp", "80"}, "websocket port number"}));

TEST_P(QuitSignalTest, EndsTheDaemonWithStatusZeroWithinASecond)
{
    DaemonProcess daemon(freePorts());
    ASSERT_TRUE(daemon.waitForLog(started));
    daemon.sendSignal(GetParam());
    // The one-second limit is what the test checks, for each of the four signals.
    ASSERT_TRUE(daemon.waitForExit(1000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGQUIT, SIGHUP));

TEST(DaemonEntryTest, LogsItsTempDirectoryAtStart)
{
    DaemonProcess daemon(freePorts());
    ASSERT_TRUE(daemon.waitForLog(started));
    const QRegularExpression line(QStringLiteral("\\d\\d:\\d\\d:\\d\\d:\\d{6}> Info: The application temp directory is /.*/\r\n"));
    EXPECT_TRUE(line.match(QString::fromLocal8Bit(daemon.standardError())).hasMatch());
}

TEST(DaemonEntryTest, SegmentationFaultWritesTheBacktraceReport)
{
    DaemonProcess daemon(freePorts());
    const QByteArray report = crashReport(daemon);

    const QByteArray header = "\nExiting because unix signal 11 was caught. Backtrace:\n\n";
    ASSERT_TRUE(report.startsWith(header)) << report.toStdString();
    // Every line after the header counts as a frame; the trace must hold 1 to 20 of them.
    const int frameLines = report.mid(header.size()).count('\n');
    EXPECT_GE(frameLines, 1);
    EXPECT_LE(frameLines, 20);
    EXPECT_TRUE(report.endsWith('\n'));
}

TEST(DaemonEntryTest, SecondCrashOverwritesTheBacktraceFile)
{
    // Unless the daemon truncates or replaces the file, its start stays this filler and the
    // startsWith check fails.
    const QString oldText(4096, QChar('o'));
    DaemonProcess first(freePorts());
    const QString path = first.workingDirectory() + "/gripper_driver-backtrace.log";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(oldText.toLatin1());
    }
    const QByteArray report = crashReport(first);
    EXPECT_TRUE(report.startsWith("\nExiting because unix signal 11")) << report.toStdString();
}

// Started with the usual soft limit of open files, the daemon raises it to
// the hard limit, so that many clients at once do not exhaust it.
TEST(DaemonEntryTest, RaisesItsSoftLimitOfOpenFilesToTheHardLimit)
{
    rlimit ours{};
    getrlimit(RLIMIT_NOFILE, &ours);
    // With a hard limit of 256 or less, lowering the soft limit to 256 could not show a raise.
    if (ours.rlim_max <= 256)
        GTEST_SKIP() << "hard limit too low to tell";
    rlimit lowered = ours;
    lowered.rlim_cur = 256;
    // The daemon inherits the lowered soft limit at launch; the test's own limit is restored right
    // after.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    DaemonProcess daemon(freePorts());
    setrlimit(RLIMIT_NOFILE, &ours);
    ASSERT_TRUE(daemon.waitForLog(started));
    const QString limits = QString::fromLatin1(readFile(QString("/proc/%1/limits").arg(daemon.processId())));
    const auto openFiles = QRegularExpression("Max open files\\s+(\\d+)\\s+(\\d+)").match(limits);
    ASSERT_TRUE(openFiles.hasMatch()) << limits.toStdString();
    // In /proc/<pid>/limits the two columns are the soft and hard limit, so equal values mean the
    // daemon raised its soft limit.
    EXPECT_EQ(openFiles.captured(1), openFiles.captured(2));
}
