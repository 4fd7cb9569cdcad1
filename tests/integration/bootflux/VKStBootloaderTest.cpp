/*
 * Drives the VKStBootloader client directly against a GripperSimulator started as a bare STM32
 * bootloader, checking the Error codes it returns, the progress signals it emits, how long it
 * waits, and what the simulator recorded. Most tests first connect and identify through the
 * fixture. Simulator commands then change the product, the erase command, faults at each stage,
 * the sync answer and the pacing of bytes. The simulator is then asked about flash contents,
 * erasures, write sizes, the last jump address and how many replies it sent. PrintTo lets gtest
 * print an Error as its text and number in failure messages.
 */
#include "GripperSimulator.h"
#include "QtPrinters.h"
#include "TestFiles.h"
#include "bootloader/VKStBootloader.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Error = VKStBootloader::Error;

inline void PrintTo(Error error, std::ostream* out)
{
    *out << VKStBootloader::errorToString(error).toStdString() << " (" << static_cast<int>(error) << ")";
}

namespace {

// The same base address as the bootflux tests.
constexpr quint32 address = 0x08080000;


// The client on a bare simulated STM32 bootloader.
class VKStBootloaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
    }

    // ASSERT failures here only leave the helper; the calling test carries on, which the looped
    // tests rely on to report each case.
    void connectAndIdentify()
    {
        ASSERT_EQ(bootloader.connectToBootloader(), VKStBootloader::ST_NO_ERROR);
        ASSERT_EQ(bootloader.getInfo(), VKStBootloader::ST_NO_ERROR);
    }

    QString file(const QByteArray& contents, const QString& name = QStringLiteral("image.bin"))
    {
        return writeTestFile(directory.filePath(name), contents);
    }

    GripperSimulator simulator{{}, {}, QStringLiteral("tnt0"), GripperSimulator::StartMode::Bootloader};
    // Declared after simulator, so the simulator is built first and its port path exists when the
    // bootloader is constructed.
    VKStBootloader bootloader{simulator.portPath()};
    QTemporaryDir directory;
};

} // namespace

TEST_F(VKStBootloaderTest, WritesVerifiesReadsAndStartsAnImage)
{
    EXPECT_EQ(bootloader.getPortName(), simulator.portPath());
    // The baud rate is set before connecting so that the connection uses it.
    bootloader.setBaudRate(QSerialPort::Baud19200);
    EXPECT_EQ(bootloader.getBaudrate(), 19200);
    connectAndIdentify();
    // Three blocks: 128, 128 and 44 bytes.
    const QByteArray written = firmwareImage(300);
    const QString path = file(written);
    EXPECT_EQ(bootloader.downloadAndVerify(path, address), VKStBootloader::ST_NO_ERROR);
    // One byte past the image is read too: it must still hold the erased value 0xFF.
    EXPECT_EQ(simulator.flash(address, 301), written + '\xff');
    // 300 bytes at 0x08080000 need only sector 8, erased with command 44.
    EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("erasures")), QStringLiteral("44:8"));
    EXPECT_EQ(bootloader.verify(path, address), VKStBootloader::ST_NO_ERROR);

    const QString uploaded = directory.filePath(QStringLiteral("uploaded.bin"));
    // Reads the 300 bytes back into a new file, which must match the image.
    EXPECT_EQ(bootloader.upload(uploaded, address, 300), VKStBootloader::ST_NO_ERROR);
    EXPECT_EQ(readTestFile(uploaded), written);

    EXPECT_EQ(bootloader.go(address), VKStBootloader::ST_NO_ERROR);
    EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("went")), QStringLiteral("08080000"));
    // After go, the simulator has left the bootloader and answers as the application.
    EXPECT_EQ(simulator.mode(), QStringLiteral("modbus"));
    bootloader.disconnectFromBootloader();
    EXPECT_FALSE(bootloader.isConnectedToBootloader());
}

TEST_F(VKStBootloaderTest, DownloadEmitsEachProgressValueOnce)
{
    connectAndIdentify();
    struct ProgressCase
    {
        int size;
        int lastValue;
    };
    // Three blocks emit 0 to 2; two hundred blocks run up to 100.
    for (const ProgressCase& c : {ProgressCase{300, 2}, ProgressCase{200 * 128, 100}}) {
        // A new spy for each case, so the values of the first download are not counted in the
        // second.
        QSignalSpy progress(&bootloader, &VKStBootloader::upgradePercentageDone);
        EXPECT_EQ(bootloader.download(file(firmwareImage(c.size)), address), VKStBootloader::ST_NO_ERROR);
        QList<int> expected;
        // Each percentage is expected once and in order: 300 bytes make three 128-byte blocks and
        // so 0, 1, 2, while 200 blocks give 0 to 100 with no repeats.
        for (int value = 0; value <= c.lastValue; ++value)
            expected.append(value);
        QList<int> values;
        for (const QList<QVariant>& signal : progress)
            values.append(signal.at(0).toInt());
        EXPECT_EQ(values, expected) << c.size;
    }
    // The second, larger download overwrote the first, so flash holds the 25600-byte image.
    EXPECT_EQ(simulator.flash(address, 200 * 128), firmwareImage(200 * 128));
}

TEST_F(VKStBootloaderTest, ErasesExactlyTheSectorsThatHoldTheImage)
{
    struct EraseCase
    {
        const char* product;
        const char* eraseCommand;
        quint32 start;
        unsigned int size;
        const char* erasures;
        // Where data beyond the image must survive the erase.
        quint32 kept;
    };
    const EraseCase cases[] = {
        // 128 KiB at 0x08080000 fill sector 8 of the F4 lines and sector 4 of
        // the H7 line, ending on its boundary.
        {"413", "43", 0x08080000, 128 * 1024, "43:8", 0x080A0000},
        {"419", "44", 0x08080000, 128 * 1024, "44:8", 0x080A0000},
        {"450", "44", 0x08080000, 128 * 1024, "44:4", 0x080A0000},
        // 64 KiB at the start fill the four 16 KiB sectors of the F4 lines and
        // half of the first sector of the H7 line.
        {"413", "43", 0x08000000, 64 * 1024, "43:0,1,2,3", 0x08010000},
        {"419", "44", 0x08000000, 64 * 1024, "44:0,1,2,3", 0x08010000},
        {"450", "44", 0x08000000, 64 * 1024, "44:0", 0x08020000},
        // One byte more reaches into the next sector.
        {"419", "44", 0x08080000, 128 * 1024 + 1, "44:8,9", 0x080C0000},
        // The last sector of the flash window can be erased.
        {"419", "44", 0x081E0000, 128 * 1024, "44:23", 0x081DFFF0},
    };
    // 16 bytes placed just outside the range to erase, which must survive each erase.
    const QByteArray kept = firmwareImage(16, 5);
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.product << " " << std::hex << c.start << " " << std::dec << c.size);
        // Product and erase command are set before connectAndIdentify, so getInfo sees the new
        // identity.
        simulator.bootloaderCommand(QStringLiteral("product %1").arg(QLatin1String(c.product)));
        simulator.bootloaderCommand(QStringLiteral("erase %1").arg(QLatin1String(c.eraseCommand)));
        simulator.loadFlash(c.kept, kept);
        connectAndIdentify();
        EXPECT_EQ(bootloader.erase(c.start, c.size), VKStBootloader::ST_NO_ERROR);
        EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("erasures")), QLatin1String(c.erasures));
        EXPECT_EQ(simulator.flash(c.kept, kept.size()), kept);
    }
}

TEST_F(VKStBootloaderTest, WritesWholeWordsAndComparesOnlyTheImage)
{
    connectAndIdentify();
    // Sizes just off block and word boundaries: for 129, (129 + 127) / 128 = 2 writes, and for 3 a
    // single write whose count is a multiple of 4.
    for (int size : {1, 3, 127, 129, 16385}) {
        for (bool verified : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (verified ? " verified" : ""));
            const QByteArray image = firmwareImage(size);
            const QString path = file(image);
            const Error result =
                verified ? bootloader.downloadAndVerify(path, address) : bootloader.download(path, address);
            EXPECT_EQ(result, VKStBootloader::ST_NO_ERROR);
            const QStringList writes =
                simulator.bootloaderCommand(QStringLiteral("writes")).split(' ', Qt::SkipEmptyParts);
            EXPECT_EQ(writes.size(), (size + 127) / 128);
            for (const QString& count : writes)
                EXPECT_EQ(count.toInt() % 4, 0) << count.toStdString();
            // 8 bytes beyond the image must still read 0xFF, so any padding up to a whole word is
            // written as 0xFF.
            EXPECT_EQ(simulator.flash(address, size + 8), image + QByteArray(8, '\xff'));
            EXPECT_EQ(bootloader.verify(path, address), VKStBootloader::ST_NO_ERROR);
        }
    }
}

TEST_F(VKStBootloaderTest, RefusesUnknownIdentities)
{
    // An unknown product does not stop the connection; only getInfo refuses it.
    simulator.bootloaderCommand(QStringLiteral("product 411"));
    ASSERT_EQ(bootloader.connectToBootloader(), VKStBootloader::ST_NO_ERROR);
    EXPECT_EQ(bootloader.getInfo(), VKStBootloader::BAD_DEVICE_ERROR);
    simulator.bootloaderCommand(QStringLiteral("version 22"));
    // With both version and product unknown, the version error is returned, so the version is
    // checked first.
    EXPECT_EQ(bootloader.getInfo(), VKStBootloader::BAD_VERSION_ERROR);
}

TEST_F(VKStBootloaderTest, SynchronisationTakesAckOrNackAndRefusesOtherAnswers)
{
    // A NACK (0x1F) to the sync byte counts as a successful connection.
    simulator.command(QStringLiteral("sync 0 1f"));
    EXPECT_EQ(bootloader.connectToBootloader(), VKStBootloader::ST_NO_ERROR);
    simulator.command(QStringLiteral("sync 0 00"));
    // Any other answer fails the connection but leaves the port open.
    EXPECT_EQ(bootloader.connectToBootloader(), VKStBootloader::NOT_CONNECTED_ERROR);
    EXPECT_TRUE(bootloader.isConnectedToBootloader());
    // A path with no device behind it fails when the port is opened.
    VKStBootloader absent(directory.filePath(QStringLiteral("absent")));
    EXPECT_EQ(absent.connectToBootloader(), VKStBootloader::CANNOT_OPEN_PORT_ERROR);
}

TEST_F(VKStBootloaderTest, SynchronisationWaitsOneSecondForAnAnswer)
{
    simulator.bootloaderCommand(QStringLiteral("fault sync mute"));
    QElapsedTimer clock;
    clock.start();
    // With no answer, connecting times out after one to one and a half seconds, and the port stays
    // open.
    EXPECT_EQ(bootloader.connectToBootloader(), VKStBootloader::TIMEOUT_ERROR);
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_TRUE(bootloader.isConnectedToBootloader());
}

TEST_F(VKStBootloaderTest, EachRefusalGivesTheErrorOfItsStage)
{
    struct FaultCase
    {
        const char* fault;
        std::function<Error(VKStBootloader&, const QString&)> operation;
        Error expected;
    };
    // Each lambda does one operation; the fault names the command and the stage (command, address
    // or data) at which the simulator refuses.
    const auto write = [](VKStBootloader& b, const QString&) {
        QByteArray block = firmwareImage(8);
        return b.writeMem(address, block, 8);
    };
    const auto read = [](VKStBootloader& b, const QString&) {
        QByteArray out;
        return b.readMem(address, out, 8);
    };
    const auto verify = [](VKStBootloader& b, const QString& path) { return b.verify(path, address); };
    const auto erase = [](VKStBootloader& b, const QString&) { return b.erase(address, 8); };
    const auto go = [](VKStBootloader& b, const QString&) { return b.go(address); };
    const FaultCase cases[] = {
        {"command:31 1f", write, VKStBootloader::INVALID_COMMAND_ERROR},
        {"address:31 1f", write, VKStBootloader::INVALID_ADDRESS_ERROR},
        {"data:31 1f", write, VKStBootloader::DOWNLOAD_ERROR},
        // Write Memory takes 0xB9 and 0xF9 for acknowledgements; the other commands do not.
        {"command:31 b9", write, VKStBootloader::ST_NO_ERROR},
        {"address:31 f9", write, VKStBootloader::ST_NO_ERROR},
        {"data:31 b9", write, VKStBootloader::ST_NO_ERROR},
        {"command:11 b9", read, VKStBootloader::INVALID_COMMAND_ERROR},
        {"address:11 f9", read, VKStBootloader::INVALID_ADDRESS_ERROR},
        {"data:11 b9", read, VKStBootloader::READ_ERROR},
        {"data:11 corrupt", verify, VKStBootloader::VALIDATE_ERROR},
        {"command:44 1f", erase, VKStBootloader::INVALID_COMMAND_ERROR},
        {"erase 1f", erase, VKStBootloader::ERASE_ERROR},
        {"command:21 1f", go, VKStBootloader::INVALID_COMMAND_ERROR},
        {"address:21 1f", go, VKStBootloader::GO_ERROR},
    };
    // An 8-byte file of 0xFF used by verify; with "data:11 corrupt" the data read back differs
    // from it.
    const QString path = file(QByteArray(8, '\xff'));
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // A jump before each case restarts the bootloader, and the fault is cleared after, so each
        // case starts with only its own fault.
        simulator.command(QStringLiteral("jump"));
        simulator.bootloaderCommand(QStringLiteral("fault %1").arg(QLatin1String(c.fault)));
        connectAndIdentify();
        EXPECT_EQ(c.operation(bootloader, path), c.expected);
        simulator.bootloaderCommand(QStringLiteral("fault none"));
    }
}

TEST_F(VKStBootloaderTest, GoWaitsTwoHundredMillisecondsForEachReply)
{
    connectAndIdentify();
    // After go's address the simulator stays silent, and go times out between 200 and 600 ms.
    simulator.bootloaderCommand(QStringLiteral("fault address:21 mute"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(bootloader.go(address), VKStBootloader::TIMEOUT_ERROR);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_LT(clock.elapsed(), 600);
}

TEST_F(VKStBootloaderTest, FilesAndRangesThatCannotBeTransferred)
{
    connectAndIdentify();
    const QString missing = directory.filePath(QStringLiteral("missing.bin"));
    EXPECT_EQ(bootloader.download(missing, address), VKStBootloader::FILE_NOT_FOUND_ERROR);
    EXPECT_EQ(bootloader.verify(missing, address), VKStBootloader::FILE_NOT_FOUND_ERROR);
    EXPECT_EQ(bootloader.upload(directory.filePath(QStringLiteral("no/such/dir.bin")), address, 8),
              VKStBootloader::FILE_NOT_FOUND_ERROR);
    // An empty file cannot be compared; an upload of 0 bytes leaves an empty file.
    EXPECT_EQ(bootloader.verify(file({}), address), VKStBootloader::NOT_CONNECTED_ERROR);
    const QString uploaded = file("old contents", QStringLiteral("uploaded.bin"));
    // A zero-byte upload is refused, yet it truncates the existing file.
    EXPECT_EQ(bootloader.upload(uploaded, address, 0), VKStBootloader::NOT_CONNECTED_ERROR);
    EXPECT_EQ(readTestFile(uploaded), QByteArray());

    // An image reaching beyond the end of the 2 MB window, or an address
    // outside it, is refused before a byte is sent; an empty image too, as a
    // missing file, and an erase of 0 bytes erases nothing.
    const int replies = simulator.replyCount();
    // 0x081FFF00 + 0x101 = 0x08200001, one byte past the end of the window.
    EXPECT_EQ(bootloader.erase(0x081FFF00, 0x101), VKStBootloader::INVALID_ADDRESS_ERROR);
    // 0x00080000 lies below the window that starts at 0x08000000.
    EXPECT_EQ(bootloader.download(file(firmwareImage(8)), 0x00080000), VKStBootloader::INVALID_ADDRESS_ERROR);
    EXPECT_EQ(bootloader.download(file({}), address), VKStBootloader::FILE_NOT_FOUND_ERROR);
    EXPECT_EQ(bootloader.downloadAndVerify(file({}), address), VKStBootloader::FILE_NOT_FOUND_ERROR);
    EXPECT_EQ(bootloader.erase(address, 0), VKStBootloader::ST_NO_ERROR);
    // No reply means nothing was sent for any of the calls above.
    EXPECT_EQ(simulator.replyCount(), replies);
    EXPECT_EQ(simulator.bootloaderCommand(QStringLiteral("erasures")), QString());
}

TEST_F(VKStBootloaderTest, OperationsOnAClosedPortSendNothing)
{
    // The bootloader is never connected in this test.
    const QString path = file(firmwareImage(8));
    QByteArray block = firmwareImage(8);
    const std::function<Error()> operations[] = {
        [&] { return bootloader.getInfo(); },
        [&] { return bootloader.eraseSector(8, 1); },
        [&] { return bootloader.eraseSectorExtended(8, 1); },
        [&] { return bootloader.writeMem(address, block, 8); },
        [&] { return bootloader.readMem(address, block, 8); },
        [&] { return bootloader.download(path, address); },
        [&] { return bootloader.downloadAndVerify(path, address); },
        [&] { return bootloader.verify(path, address); },
        [&] { return bootloader.upload(path, address, 8); },
        [&] { return bootloader.go(address); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(operation(), VKStBootloader::NOT_CONNECTED_ERROR);
    // The failed upload leaves the existing file as it was, unlike the zero-byte upload on an open
    // port.
    EXPECT_EQ(readTestFile(path), firmwareImage(8));
    EXPECT_EQ(simulator.replyCount(), 0);
}

TEST_F(VKStBootloaderTest, WaitForBytesCountsOnlyTheTimeInWhichNothingArrives)
{
    // Zero bytes are available at once; one byte with no time to wait is not; a negative count is
    // met at once.
    EXPECT_TRUE(bootloader.waitForBytesAvailable(0, 0));
    EXPECT_FALSE(bootloader.waitForBytesAvailable(1, 0));
    EXPECT_TRUE(bootloader.waitForBytesAvailable(-1, 100));
    // An eight-byte answer to the sync byte, a byte every 50 ms, of which the
    // synchronisation takes the first: the seven others keep coming, and are
    // waited for beyond the budget of 100 ms.
    simulator.command(QStringLiteral("trickle 50"));
    simulator.command(QStringLiteral("sync 0 7979797979797979"));
    ASSERT_EQ(bootloader.connectToBootloader(), VKStBootloader::ST_NO_ERROR);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(bootloader.waitForBytesAvailable(7, 100));
    EXPECT_GE(clock.elapsed(), 250);
    clock.restart();
    // Only seven bytes ever come, so after 100 ms with nothing new the wait for an eighth fails.
    EXPECT_FALSE(bootloader.waitForBytesAvailable(8, 100));
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_LT(clock.elapsed(), 400);
}
