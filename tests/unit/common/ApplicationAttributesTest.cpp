#include "kbx/ApplicationAttributes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Runs a test body with the working directory moved into a fresh directory.
class InTemporaryDirectory : public ::testing::Test
{
protected:
    // The QTemporaryDir member already exists when SetUp moves into it.
    void SetUp() override
    {
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    // Moves back out before the temporary directory is removed with the fixture, so the process
    // never sits in a deleted directory.
    void TearDown() override { QDir::setCurrent(previous); }

    // Uses the canonical path with a trailing slash, so a temp location reached through a symbolic
    // link still compares equal.
    std::string cwd() const { return QDir(dir.path()).canonicalPath().toStdString() + "/"; }

    QTemporaryDir dir;
    QString previous;
};

using ApplicationAttributesTest = InTemporaryDirectory;

} // namespace

TEST_F(ApplicationAttributesTest, StartsInTheWorkingDirectory)
{
    kbx::ApplicationAttributes attributes;
    EXPECT_EQ(attributes.tempDirectory, cwd());
    EXPECT_EQ(attributes.getCurrentWorkingDirectory(), cwd());
    EXPECT_EQ(attributes.urRootDirectory, "/root/");
    EXPECT_EQ(attributes.getOctaveScript(), nullptr);
}

TEST_F(ApplicationAttributesTest, FullPath)
{
    kbx::ApplicationAttributes attributes;
    // Relative paths are resolved against the working directory, absolute paths get exactly one
    // trailing slash, and an empty path stays empty.
    EXPECT_EQ(attributes.fullPath("tmp"), cwd() + "tmp/");
    EXPECT_EQ(attributes.fullPath("/var/log"), "/var/log/");
    EXPECT_EQ(attributes.fullPath("/var/log/"), "/var/log/");
    EXPECT_EQ(attributes.fullPath(""), "");
}

TEST_F(ApplicationAttributesTest, ExportFileIndexCyclesThroughNinetyNineValues)
{
    kbx::ApplicationAttributes attributes;
    // The counter gives 1 on the first call and wraps from 98 back to 0, so it cycles through 0 to
    // 98.
    for (int expected = 1; expected <= 98; ++expected)
        ASSERT_EQ(attributes.getExportFileIndex(), expected);
    EXPECT_EQ(attributes.getExportFileIndex(), 0);
    EXPECT_EQ(attributes.getExportFileIndex(), 1);
}

TEST_F(ApplicationAttributesTest, SetTempDirectoryCreatesOrReusesAWritableDirectory)
{
    kbx::ApplicationAttributes attributes;
    EXPECT_TRUE(attributes.setTempDirectory("made"));
    EXPECT_EQ(attributes.tempDirectory, cwd() + "made/");
    EXPECT_TRUE(QDir(dir.filePath("made")).exists());
    // A second call on the directory that now exists succeeds too.
    EXPECT_TRUE(attributes.setTempDirectory("made"));
}

TEST_F(ApplicationAttributesTest, SetTempDirectoryKeepsThePreviousOneOnFailure)
{
    kbx::ApplicationAttributes attributes;
    // Only the last path level is created, so a missing parent makes the call fail.
    EXPECT_FALSE(attributes.setTempDirectory("missing-parent/child"));
    EXPECT_EQ(attributes.tempDirectory, cwd());
}

TEST_F(ApplicationAttributesTest, UrRootDirectoryOnTheLocalHost)
{
    kbx::ApplicationAttributes attributes;
    EXPECT_FALSE(attributes.configureUrRootDirectory("/does/not/exist", "127.0.0.1"));
    EXPECT_EQ(attributes.urRootDirectory, "/root/");
    EXPECT_TRUE(attributes.configureUrRootDirectory(dir.path().toStdString(), "127.0.0.1"));
    EXPECT_EQ(attributes.urRootDirectory, dir.path().toStdString() + "/");
}

TEST_F(ApplicationAttributesTest, UrRootDirectoryPathCannotRunCommands)
{
    kbx::ApplicationAttributes attributes;
    const std::string marker = dir.filePath("ran").toStdString();
    // Each path holds shell syntax that would create the marker file if a shell ran it. Both must
    // be refused, and the marker must never appear.
    EXPECT_FALSE(attributes.configureUrRootDirectory("/x ] || touch " + marker + "; [ ", "127.0.0.1"));
    EXPECT_FALSE(attributes.configureUrRootDirectory("$(touch " + marker + ")", "127.0.0.1"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
    EXPECT_EQ(attributes.urRootDirectory, "/root/");
}

TEST(ApplicationAttributesRemoteTest, HostMustBeANameOrAddress)
{
    EXPECT_TRUE(kbx::ApplicationAttributes::isValidHost("robot-1.local"));
    EXPECT_TRUE(kbx::ApplicationAttributes::isValidHost("192.168.1.10"));
    // A leading dash is refused, as are a space or semicolon and the empty string.
    EXPECT_FALSE(kbx::ApplicationAttributes::isValidHost("-oProxyCommand=touch x"));
    EXPECT_FALSE(kbx::ApplicationAttributes::isValidHost("host; reboot"));
    EXPECT_FALSE(kbx::ApplicationAttributes::isValidHost(""));

    kbx::ApplicationAttributes attributes;
    EXPECT_FALSE(attributes.configureUrRootDirectory("/tmp", "host; touch x"));
    EXPECT_EQ(attributes.urRootDirectory, "/root/");
}

TEST(ApplicationAttributesRemoteTest, RemoteCommandQuotesThePathAndKeepsThePasswordOff)
{
    // sshpass -e takes the password from the SSHPASS environment variable rather than the argument
    // list. "--" ends the options before the host. The path is single-quoted for the remote shell,
    // with each quote inside it written as '\''.
    const std::vector<std::string> command =
        kbx::ApplicationAttributes::remoteDirectoryTestCommand("/it's here/", "robot");
    EXPECT_EQ(command.front(), "sshpass");
    EXPECT_EQ(command[1], "-e");
    EXPECT_EQ(command.back(), "[ -d '/it'\\''s here/' ]");
    EXPECT_EQ(command[command.size() - 2], "robot");
    EXPECT_EQ(command[command.size() - 3], "--");
}
