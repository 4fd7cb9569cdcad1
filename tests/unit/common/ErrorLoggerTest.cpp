/*
 * Checks the text and file output of logging::ErrorLogger. A signal report begins with a fixed
 * header and continues with one line per backtrace frame, and writing it to a file replaces what
 * the file held before.
 */
#include "logging/ErrorLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

} // namespace

TEST(ErrorLoggerTest, SignalReportStartsWithItsHeaderAndHoldsAtMostTwentyFrames)
{
    logging::ErrorLogger logger;
    // text refers into logger and stays valid only while logger lives.
    const std::string& text = logger.withSignal(11).getText();

    const std::string header = "\nExiting because unix signal 11 was caught. Backtrace:\n\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    const std::string frames = text.substr(header.size());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), '\n');
    // Every frame line ends with a newline, so counting newlines gives the frame count.
    const auto frameCount = std::count(frames.begin(), frames.end(), '\n');
    EXPECT_GE(frameCount, 1);
    EXPECT_LE(frameCount, 20);
}

TEST(ErrorLoggerTest, FileOutputOverwritesThePreviousReport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.log"));

    logging::ErrorLogger().withSignal(11).toFileOutput(path.toStdString());
    const std::string first = readFile(path);
    logging::ErrorLogger second;
    second.withSignal(6).toFileOutput(path.toStdString());

    EXPECT_FALSE(first.empty());
    // The file holds only the second report, not the first followed by the second.
    EXPECT_EQ(readFile(path), second.getText());
}

TEST(ErrorLoggerTest, UnwritablePathIsIgnored)
{
    logging::ErrorLogger logger;
    // A path that cannot be written must not throw, and the same logger is still returned for
    // chaining.
    EXPECT_EQ(&logger.withSignal(11).toFileOutput("/nonexistent-dir/report.log"), &logger);
}
