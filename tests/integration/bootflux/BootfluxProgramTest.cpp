/*
 * Runs the bootflux program as a child process and checks its standard error text, exit status and
 * effects on a GripperSimulator started as a bare bootloader on a virtual serial port. The help
 * and argument tests run it without the fixture, against a port path that does not exist or with
 * no port at all. Before each run, the fixture puts the simulated bootloader back to no fault, a
 * known product and version, and a fresh start, then applies the test's own simulator commands, so
 * one case's faults do not reach the next. Results are read back from the simulator as flash
 * contents, the sectors erased and the address of the last jump.
 */
#include "ChildProgram.h"
#include "GripperSimulator.h"
#include "QtPrinters.h"
#include "TestFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Path of the built program, fixed when the tests are compiled.
const QString bootflux = QStringLiteral(BOOTFLUX_PATH);
// Same as the default shown in the help text, so runs without -a write here.
constexpr quint32 address = 0x08080000;

// Compared byte for byte with standard error, so any change to bootflux's usage text must be made
// here too.
const QByteArray helpText = "usage: bootflux -p port [-a address] [-b baudrate] [-u | -d] [-f filepath] [-v] [-g]\n"
                            "Options and arguments\n"
                            "-p port     : port on which the device is connected\n"
                            "-a address  : address in hex where to download firmware and where to jump\n"
                            "            : default : 0x08080000\n"
                            "-b baudrate : baudrate of com port\n"
                            "            : default : 115200\n"
                            "-f filepath : path of file to read from or write to\n"
                            "-d          : download\n"
                            "-u size     : upload\n"
                            "-v          : verify after download\n"
                            "-g          : jump application to address after all other commands\n"
                            "-h          : prints this help message and exit\n";


// bootflux run against a bare simulated STM32 bootloader, which each run
// finds freshly reset.
class BootfluxProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body.
        ASSERT_TRUE(simulator.isReady());
        // A 300-byte image that most tests download at the default address.
        imagePath = write(QStringLiteral("image.bin"), firmwareImage(300));
    }

    // Runs bootflux on the simulator's port after the simulator commands.
    ChildProgramResult run(const QStringList& arguments, const QStringList& simulatorCommands = {})
    {
        // Clears any fault, identity or state left by an earlier run; the test's own commands
        // follow and so override these.
        for (const char* reset : {"boot fault none", "boot product 419", "boot version 31", "jump"})
            simulator.command(QLatin1String(reset));
        for (const QString& command : simulatorCommands)
            simulator.command(command);
        // The simulator's port is always passed first and the test's arguments after it.
        return runChildProgram(bootflux, QStringList{"-p", simulator.portPath()} + arguments);
    }

    QString write(const QString& name, const QByteArray& contents)
    {
        return writeTestFile(directory.filePath(name), contents);
    }

    // Starts in bootloader mode, so bootflux talks to it without a jump; the temporary directory
    // and its files go away with the fixture.
    GripperSimulator simulator{{}, {}, QStringLiteral("tnt0"), GripperSimulator::StartMode::Bootloader};
    QTemporaryDir directory;
    QString imagePath;
};

} // namespace

TEST(BootfluxHelpTest, PrintsThirteenLinesWhereverHelpStands)
{
    // -h wins wherever it stands, even after -p, a port that does not exist and a -d with -u; help
    // goes to standard error with status 0.
    for (const QStringList& arguments : {QStringList{"-h"}, QStringList{"-p", "/dev/nonexistent", "-d", "-h", "-u"}}) {
        const ChildProgramResult result = runChildProgram(bootflux, arguments);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, helpText);
        EXPECT_EQ(result.standardOutput, QByteArray());
    }
}

TEST(BootfluxArgumentsTest, RefusesDownloadAndUploadTogetherBeforeOpeningThePort)
{
    // Status 22 shows that the -d/-u conflict is found before the missing port is tried.
    const ChildProgramResult result = runChildProgram(bootflux, {"-p", "/dev/nonexistent", "-d", "-u", "64"});
    EXPECT_EQ(result.exitCode, 22);
    EXPECT_EQ(result.standardError, "bad arguments, we cannot download and upload at the same time\n");
}

// Without -p, bootflux keeps trying to connect for about two seconds before ending with status 64.
TEST(BootfluxArgumentsTest, WithoutArgumentsTriesToConnectForTwoSeconds)
{
    QElapsedTimer clock;
    clock.start();
    const ChildProgramResult result = runChildProgram(bootflux, {});
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_EQ(result.standardError, "\"invalid connection\"\n");
}

TEST_F(BootfluxProgramTest, DownloadsVerifiesAndStarts)
{
    // -b repeats the default baud rate; -v turns the message into "downloading and verifying".
    const ChildProgramResult result = run({"-b", "115200", "-f", imagePath, "-d", "-v", "-g"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardError, "downloading and verifying\ngoing\n");
    EXPECT_EQ(simulator.flash(address, 300), firmwareImage(300));
    // "went" reports, in hex, the address of the last jump the bootloader took.
    EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("went")), QStringLiteral("08080000"));
}

TEST_F(BootfluxProgramTest, TakesTheDaemonsArguments)
{
    // A slower baud rate must give the same result as the default.
    const ChildProgramResult result = run({"-b", "19200", "-f", imagePath, "-d", "-g"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardError, "downloading\ngoing\n");
    EXPECT_EQ(simulator.flash(address, 300), firmwareImage(300));
}

TEST_F(BootfluxProgramTest, UploadsWithoutComparingAndIdentifiesWithoutAnAction)
{
    // An application is placed at a non-default address so the upload has known contents to read.
    simulator.loadFlash(0x08004000, firmwareImage(200));
    const QString uploaded = directory.filePath(QStringLiteral("uploaded.bin"));
    // -v with -u does not compare anything: standard error shows only "uploading".
    ChildProgramResult result = run({"-a", "0x08004000", "-u", "200", "-v", "-f", uploaded});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardError, "uploading\n");
    EXPECT_EQ(readTestFile(uploaded), firmwareImage(200));

    // With no action, bootflux connects and identifies, prints nothing and does not jump, so
    // "went" stays "none".
    result = run({});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, QByteArray());
    EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("went")), QStringLiteral("none"));
}

TEST_F(BootfluxProgramTest, EndsEachFailureWithItsTextAndStatus)
{
    struct FailureCase
    {
        const char* name;
        QStringList simulatorCommands;
        QStringList arguments;
        QByteArray standardError;
        int status;
    };
    const QString missing = directory.filePath(QStringLiteral("missing.bin"));
    // 0x180001 bytes from 0x08080000 end at 0x08200001, one byte past the end of the 2 MB flash
    // window that starts at 0x08000000.
    const QString tooLarge = write(QStringLiteral("large.bin"), QByteArray(0x180001, '\x55'));
    // Filled beforehand so that the zero-byte upload case can show it truncates the file.
    const QString upload = write(QStringLiteral("upload.bin"), "old contents");
    const QString empty = write(QStringLiteral("empty.bin"), {});
    // The two failures of the synchronisation are tried again for 2 s.
    const FailureCase cases[] = {
        {"no bootloader answer", {"boot fault sync mute"}, {}, "\"invalid connection\"\n", 69},
        {"sync answered by neither ACK nor NACK", {"boot fault sync 00"}, {}, "\"invalid connection\"\n", 65},
        {"bad version", {"boot version 22"}, {}, "\"invalid infos\"\n", 66},
        {"bad device", {"boot product 411"}, {}, "\"invalid infos\"\n", 67},
        {"missing file", {}, {"-d", "-f", missing}, "downloading\n\"invalid download\"\n", 68},
        {"download without a file", {}, {"-d"}, "downloading\n\"invalid download\"\n", 68},
        {"no answer to go", {"boot fault address:21 mute"}, {"-g"}, "going\n\"invalid go\"\n", 69},
        {"address without its prefix", {}, {"-a", "08080000", "-d", "-f", imagePath},
         "downloading\n\"invalid download\"\n", 70},
        {"file larger than the flash window", {}, {"-d", "-f", tooLarge}, "downloading\n\"invalid download\"\n", 70},
        {"write refused", {"boot fault command:31 1f"}, {"-d", "-f", imagePath},
         "downloading\n\"invalid download\"\n", 71},
        {"data refused", {"boot fault data:31 1f 1"}, {"-d", "-f", imagePath}, "downloading\n\"invalid download\"\n", 72},
        {"read refused", {"boot fault data:11 b9"}, {"-v", "-f", imagePath}, "verifying\n\"invalid verify\"\n", 73},
        {"erase refused", {"boot fault erase 1f"}, {"-d", "-v", "-f", imagePath},
         "downloading and verifying\n\"invalid download\"\n", 74},
        {"go refused", {"boot fault address:21 1f"}, {"-g"}, "going\n\"invalid go\"\n", 75},
        {"flash differs", {}, {"-v", "-f", imagePath}, "verifying\n\"invalid verify\"\n", 76},
        {"upload of 0 bytes", {}, {"-u", "0", "-f", upload}, "uploading\n\"invalid upload\"\n", 65},
        {"compare with an empty file", {}, {"-v", "-f", empty}, "verifying\n\"invalid verify\"\n", 65},
    };
    // SCOPED_TRACE names the case in any failure; run() resets the simulator before each case, so
    // the faults do not add up.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildProgramResult result = run(c.arguments, c.simulatorCommands);
        EXPECT_EQ(result.standardError, c.standardError);
        EXPECT_EQ(result.exitCode, c.status);
    }
    // The refused zero-byte upload still left upload.bin empty.
    EXPECT_EQ(readTestFile(upload), QByteArray());
}

TEST_F(BootfluxProgramTest, RefusesAnEmptyImageBeforeErasingAnything)
{
    const QByteArray application = firmwareImage(64);
    simulator.loadFlash(address, application);
    // An empty image with -g: bootflux stops at the download and never jumps.
    const ChildProgramResult result = run({"-d", "-g", "-f", write(QStringLiteral("empty.bin"), {})});
    EXPECT_EQ(result.exitCode, 68);
    EXPECT_EQ(result.standardError, "downloading\n\"invalid download\"\n");
    // No erasure, no jump, and the old application is still in flash: the empty file was refused
    // before anything was changed.
    EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("erasures")), QString());
    EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("went")), QStringLiteral("none"));
    EXPECT_EQ(simulator.flash(address, application.size()), application);
}

TEST_F(BootfluxProgramTest, AnImageEndingOnASectorBoundaryLeavesTheNextSectorIntact)
{
    // 128 KiB past the download address is the start of the next sector.
    const quint32 nextSector = address + 128 * 1024;
    const QByteArray kept = firmwareImage(64, 5);
    simulator.loadFlash(nextSector, kept);
    // Exactly 128 * 1024 bytes end at 0x080A0000, on the sector boundary, so only sector 8 may be
    // erased, with erase command 44.
    const QByteArray image = firmwareImage(128 * 1024);
    const ChildProgramResult result = run({"-d", "-f", write(QStringLiteral("sector.bin"), image)});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("erasures")), QStringLiteral("44:8"));
    EXPECT_EQ(simulator.flash(address, image.size()), image);
    EXPECT_EQ(simulator.flash(nextSector, kept.size()), kept);
}
