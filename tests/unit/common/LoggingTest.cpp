/*
 * Tests the console logger and the process-wide log handler by writing into an in-memory stdio
 * stream and comparing the bytes. consoleOut is driven directly with a fixed time text at each log
 * level. timeText is checked for its format and for taking seconds and microseconds from one time
 * point. One ConsoleLogger is shared by several threads to show that whole lines never interleave.
 * The last test expects the handler's state from before any logger is set in this process.
 */
#include "logging/ConsoleLogger.h"
#include "logging/LogHandler.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// An in-memory stdio stream whose text can be read back.
class MemoryStream
{
public:
    // Wraps POSIX open_memstream, which updates buffer and size on each flush. buffer and size are
    // declared before stream, so their default values are in place before open_memstream writes
    // through their addresses.
    MemoryStream() : stream(open_memstream(&buffer, &size)) {}
    ~MemoryStream()
    {
        // The stream owns the buffer until it is closed, so fclose must come before free.
        std::fclose(stream);
        std::free(buffer);
    }

    FILE* get() const { return stream; }
    QByteArray text()
    {
        // Flushing makes buffer and size cover everything written so far.
        std::fflush(stream);
        return QByteArray(buffer, static_cast<int>(size));
    }

private:
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream;
};

struct LevelCase
{
    int level;
    QtMsgType type;
    QByteArray expected;
};

class ConsoleOutTest : public ::testing::TestWithParam<LevelCase>
{
};

} // namespace

TEST_P(ConsoleOutTest, WritesTheLineOfItsLevel)
{
    const LevelCase& c = GetParam();
    MemoryStream stream;
    const QMessageLogContext context("file.cpp", 42, "void f()", "default");
    logging::ConsoleLogger::consoleOut(c.level, c.type, "14:03:27:000005",
                                       logging::BaseLogger::msgTypeToString(c.type).toLocal8Bit(), "x", context,
                                       stream.get());
    EXPECT_EQ(stream.text(), c.expected);
}

// At level -1 nothing is written, and at level 1 an info line appears but a warning does not.
// Level 3 adds the file, line and function, and an unknown message type leaves the type name
// empty.
INSTANTIATE_TEST_SUITE_P(
    Levels, ConsoleOutTest,
    ::testing::Values(LevelCase{-1, QtInfoMsg, ""},
                      LevelCase{1, QtWarningMsg, ""},
                      LevelCase{1, QtInfoMsg, "14:03:27:000005> Info: x\r\n"},
                      LevelCase{2, QtWarningMsg, "14:03:27:000005> Warning: x\r\n"},
                      LevelCase{2, QtDebugMsg, "14:03:27:000005> Debug: x\r\n"},
                      LevelCase{2, QtCriticalMsg, "14:03:27:000005> Critical: x\r\n"},
                      LevelCase{3, QtWarningMsg, "14:03:27:000005> Warning: x (file.cpp:42, void f())\r\n"},
                      LevelCase{2, static_cast<QtMsgType>(17), "14:03:27:000005> : x\r\n"}));

TEST(ConsoleOutTest, LevelZeroUsesQtsMessagePatternAndANewline)
{
    MemoryStream stream;
    // %{type} prints Qt's own lower-case type name, which shows the line came through Qt's pattern
    // and not the levelled format.
    qSetMessagePattern("%{type}|%{message}");
    const QMessageLogContext context;
    logging::ConsoleLogger::consoleOut(0, QtWarningMsg, "t", "Warning", "x", context, stream.get());
    // Set back to an empty pattern before the check, so a failing expectation does not leave this
    // pattern for later tests.
    qSetMessagePattern(QString());
    EXPECT_EQ(stream.text(), "warning|x\n");
}

TEST(ConsoleLoggerTest, TimeHasSixMicrosecondDigits)
{
    const QRegularExpression pattern(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d{6}$"));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(pattern.match(QString::fromLatin1(logging::ConsoleLogger::timeText())).hasMatch());
}

TEST(ConsoleLoggerTest, TimeTakesSecondsAndMicrosecondsFromOneReading)
{
    // Noon on a fixed date in local time; the expected texts show that timeText formats in local
    // time.
    const qint64 noon = QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0)).toMSecsSinceEpoch();
    const auto at = [noon](qint64 microsAfterNoon) {
        return std::chrono::system_clock::time_point(std::chrono::microseconds(noon * 1000 + microsAfterNoon));
    };
    // Both the seconds and the microsecond digits come from the same time point. One microsecond
    // before noon gives 59 s and 999999, and 61999999 µs after noon gives 12:01:01 and 999999.
    EXPECT_EQ(logging::ConsoleLogger::timeText(at(-1)), "11:59:59:999999");
    EXPECT_EQ(logging::ConsoleLogger::timeText(at(0)), "12:00:00:000000");
    EXPECT_EQ(logging::ConsoleLogger::timeText(at(5)), "12:00:00:000005");
    EXPECT_EQ(logging::ConsoleLogger::timeText(at(61999999)), "12:01:01:999999");
}

TEST(ConsoleLoggerTest, LinesFromSeveralThreadsNeverInterleave)
{
    MemoryStream stream;
    logging::ConsoleLogger logger(stream.get());
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&logger, t] {
            // Each thread writes 200 copies of its own letter, a to h. Any mixing of two lines
            // breaks the single-letter run the pattern below requires.
            const QString message = QString(200, QChar('a' + t));
            for (int i = 0; i < linesPerThread; ++i)
                logger.logMessage(QtInfoMsg, QMessageLogContext(), message);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // SkipEmptyParts drops the empty piece after the last CR LF.
    const QStringList lines = QString::fromLocal8Bit(stream.text()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), threadCount * linesPerThread);
    // The back-reference requires the first letter to repeat 199 more times, so each line must be
    // one thread's complete message.
    const QRegularExpression linePattern(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d{6}> Info: ([a-h])\\1{199}$"));
    for (const QString& line : lines)
        ASSERT_TRUE(linePattern.match(line).hasMatch()) << line.toStdString();
}

TEST(LogHandlerTest, LogsOnStandardErrorAtLevelTwoBeforeAnyLoggerIsSet)
{
    // With no logger set, the level is 2 and lines go to standard error in the console format.
    EXPECT_EQ(logging::LogHandler::logLevel(), 2);
    ::testing::internal::CaptureStderr();
    logging::LogHandler::messageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("x"));
    const QString line = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d{6}> Warning: x\r\n$")).match(line).hasMatch())
        << line.toStdString();
}
