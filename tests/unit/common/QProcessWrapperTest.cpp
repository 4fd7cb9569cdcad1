/*
 * Runs real /bin/sh children through QProcessWrapper and checks what it reports: whether a child
 * started, its state, its program and arguments, relayed standard output, its error message, and
 * the line it logs when a child ends. LogCapture collects the log lines the wrapper writes.
 */
#include "qt/QProcessWrapper.h"

#include "LogCapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct StartCase
{
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    bool started;
};

class WaitForStartedTest : public ::testing::TestWithParam<StartCase>
{
};

} // namespace

TEST_P(WaitForStartedTest, TellsWhetherTheChildStarted)
{
    const StartCase& c = GetParam();
    QProcessWrapper process;
    process.start(c.program, c.arguments);
    // A shell that exits 1 at once counts as not started, while one that exits 0 at once counts as
    // started.
    EXPECT_EQ(process.waitForStarted(3000ms), c.started);
    // Lets the child finish before the wrapper goes out of scope; the result is not checked.
    process.waitForFinished(5000ms);
}

INSTANTIATE_TEST_SUITE_P(
    Children, WaitForStartedTest,
    ::testing::Values(StartCase{"ExitsCleanlyAtOnce", "/bin/sh", {"-c", "exit 0"}, true},
                      StartCase{"FailsAtOnce", "/bin/sh", {"-c", "exit 1"}, false},
                      StartCase{"KeepsRunning", "/bin/sh", {"-c", "sleep 0.5"}, true},
                      StartCase{"CannotStart", "/nonexistent/program", {}, false}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(QProcessWrapperTest, LogsTheExitCodeWhenTheChildEnds)
{
    LogCapture log;
    QProcessWrapper process;
    // sh takes the arguments after the command string and the script ignores them. They show that
    // the logged line lists every argument, joined by ", ", without the program.
    process.start("/bin/sh", {"-c", "exit 64", "-p", "/dev/ttyUSB0"});
    process.waitForStarted(3000ms);
    process.waitForFinished(5000ms);
    EXPECT_TRUE(log.contains(
        "Info: QProcessWrapper: process (-c, exit 64, -p, /dev/ttyUSB0) completed with exit code 64 which is an error"))
        << log.messages().join('\n').toStdString();

    // The same wrapper is started again, and this time nothing waits for the start.
    process.start("/bin/sh", {"-c", "exit 0"});
    process.waitForFinished(5000ms);
    EXPECT_TRUE(log.contains("Info: QProcessWrapper: process (-c, exit 0) completed with exit code 0 which is normal"));
}

TEST(QProcessWrapperTest, ReportsStateProgramAndArguments)
{
    QProcessWrapper process;
    EXPECT_EQ(process.state(), Process::NotRunning);
    EXPECT_FALSE(process.isRunning());

    process.start("/bin/sh", {"-c", "sleep 5"});
    // isRunning is already true before waitForStarted, so it covers the starting phase as well.
    EXPECT_TRUE(process.isRunning());
    EXPECT_EQ(process.getProgramName(), "/bin/sh");
    EXPECT_EQ(process.getArguments(), (std::vector<std::string>{"-c", "sleep 5"}));
    ASSERT_TRUE(process.waitForStarted(3000ms));
    EXPECT_EQ(process.state(), Process::Running);
    process.kill();
    EXPECT_TRUE(process.waitForFinished(3000ms));
    EXPECT_FALSE(process.isRunning());
}

TEST(QProcessWrapperTest, RelaysEachBlockOfOutput)
{
    QProcessWrapper process;
    QSignalSpy output(&process, &QProcessWrapper::readyReadStandardOutput);
    process.start("/bin/sh", {"-c", "echo hello"});
    // wait runs the event loop until the relayed signal arrives or 3000 ms pass.
    ASSERT_TRUE(output.wait(3000));
    EXPECT_EQ(process.readAllStandardOutput(), "hello\n");
    process.waitForFinished(3000ms);
}

TEST(QProcessWrapperTest, ErrorMessageIsTheChildsStandardError)
{
    QProcessWrapper process;
    process.start("/bin/sh", {"-c", "printf x >&2"});
    ASSERT_TRUE(process.waitForFinished(3000ms));
    EXPECT_EQ(process.getErrorMessage(), "x");
}

TEST(QProcessWrapperTest, ErrorMessageNamesAQtError)
{
    QProcessWrapper process;
    process.start("/nonexistent/program", {});
    process.waitForStarted(1000ms);
    const std::string message = process.getErrorMessage();
    // rfind from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(message.rfind("QProcess error", 0), 0u) << message;
    EXPECT_EQ(message.substr(message.size() - 2), " |");
}
