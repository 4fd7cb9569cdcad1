/*
 * Integration tests that drive a VKDeviceBase at slave address 9 over the transport and simulator
 * supplied by the SimulatedBus fixture. The identity tests count the requests the simulator saw,
 * which shows which getters keep a value and which read it again. The error tests inject faults
 * with setFault and check error(), errorString() and the errorOccurred signal. The bootloader
 * tests cover the restart and jump commands, whether the port is kept or released, and how many
 * attempts detectBootloader makes and how long they take. The last test builds two separate
 * transports from a factory and checks that each jump writes its own command frame.
 */
#include "SimulatedBus.h"
#include "device/VKDeviceBase.h"

#include <QSignalSpy>

using namespace Gripper;

namespace {

// Each test gets a fresh simulator, transport and device. Base-class members are built before this
// member, so modbus already exists when the device is built on it.
class VKDeviceBaseTest : public SimulatedBus
{
protected:
    VKDeviceBase device{modbus, 9};
};

TEST_F(VKDeviceBaseTest, IdentityIsReadOnceAndKept)
{
    // The first round costs exactly one request per getter, four in all.
    EXPECT_EQ(device.getFirmwareVersion(), QStringLiteral("KA7-1.6.15"));
    EXPECT_EQ(device.getSerialNumber(), QStringLiteral("GRP-0042"));
    EXPECT_EQ(device.getProductionYear(), 2024);
    EXPECT_EQ(device.getModelNumber(), 1);
    EXPECT_EQ(simulator.requestCount(9), 4);

    device.getFirmwareVersion();
    device.getSerialNumber();
    device.getProductionYear();
    device.getModelNumber();
    // The second round adds no requests, so all four values are kept after a valid read.
    EXPECT_EQ(simulator.requestCount(9), 4);
}

TEST_F(VKDeviceBaseTest, UnknownYearAndModelAreReadAgainOnEveryCall)
{
    // A year of 0 and a model of 2000 are not kept. Each of the four calls goes to the bus, so the
    // total is again four.
    simulator.setRegister(9, 514, 0);
    simulator.setRegister(9, 650, 2000);
    EXPECT_EQ(device.getProductionYear(), 0);
    EXPECT_EQ(device.getProductionYear(), 0);
    EXPECT_EQ(device.getModelNumber(), 2000);
    EXPECT_EQ(device.getModelNumber(), 2000);
    EXPECT_EQ(simulator.requestCount(9), 4);
}

TEST_F(VKDeviceBaseTest, FailedReadIsACommunicationErrorAndIsReadAgain)
{
    // The spy is attached before the fault, so it records both the failure and the later recovery.
    QSignalSpy errors(&device, &VKDeviceBase::errorOccurred);
    simulator.setFault(9, QStringLiteral("badcrc"));
    // On a bad CRC the getter returns an empty string, and nothing is kept.
    EXPECT_TRUE(device.getSerialNumber().isEmpty());
    EXPECT_EQ(device.error(), VKDeviceBase::CommunicationError);
    EXPECT_EQ(device.errorString(), QStringLiteral("CommunicationError"));

    // With the fault gone, the serial is read again. The successful read sets NoError and emits
    // errorOccurred a second time, so the spy holds two emissions and the second one carries
    // NoError.
    simulator.setFault(9, QStringLiteral("none"));
    EXPECT_EQ(device.getSerialNumber(), QStringLiteral("GRP-0042"));
    EXPECT_EQ(device.error(), VKDeviceBase::NoError);
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.at(1).first().value<VKDeviceBase::VKDeviceError>(), VKDeviceBase::NoError);
}

TEST_F(VKDeviceBaseTest, ClearErrorClearsTheTransportsErrorWithoutSignal)
{
    simulator.setFault(9, QStringLiteral("badcrc"));
    device.getModelNumber();
    // The spy is attached only after the failed read, so a count of zero shows that clearError
    // emits nothing. It also resets the transport's own error.
    QSignalSpy errors(&device, &VKDeviceBase::errorOccurred);
    device.clearError();
    EXPECT_EQ(device.error(), VKDeviceBase::NoError);
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NoError);
    EXPECT_EQ(errors.count(), 0);
}

TEST_F(VKDeviceBaseTest, RestartWritesTheCommandAndKeepsThePortOpen)
{
    // The restart sends exactly one frame and leaves the transport connected, unlike the jumps
    // below.
    EXPECT_TRUE(device.resetDeviceToFirmware());
    EXPECT_EQ(simulator.receivedFrames(), QStringList{QStringLiteral("091001900001025600f3a0")});
    EXPECT_TRUE(modbus->isConnected());
}

TEST_F(VKDeviceBaseTest, JumpToStBootloaderFreesThePortAndDetectsTheBootloader)
{
    // After the jump the device runs its bootloader and the transport no longer holds the port.
    EXPECT_TRUE(device.jumpToStBootloader(2000));
    EXPECT_EQ(simulator.mode(), QStringLiteral("bootloader"));
    EXPECT_FALSE(modbus->isConnected());
    // Characters 14 to 17 of the hex frame hold the written word. It is the same word this file
    // passes to resetDeviceToBootloader for the ST jump.
    EXPECT_EQ(simulator.receivedFrames().first().mid(14, 4), QStringLiteral("2a00"));
}

TEST_F(VKDeviceBaseTest, DetectionWhileTheTransportHoldsThePortSendsNothing)
{
    // The reset leaves the transport disconnected. Reconnecting it keeps the port busy, so
    // detection has to fail with NotConnectedError.
    ASSERT_TRUE(device.resetDeviceToBootloader(0x2A00, false, 0));
    ASSERT_TRUE(modbus->connectToDevice());
    const int replies = simulator.replyCount();
    EXPECT_FALSE(device.detectBootloader(QSerialPort::Baud19200, 50));
    EXPECT_EQ(device.error(), VKDeviceBase::NotConnectedError);
    modbus->disconnectFromDevice();
    // An unchanged reply count means detection put nothing on the line.
    EXPECT_EQ(simulator.replyCount(), replies);
}

TEST_F(VKDeviceBaseTest, AbsentBootloaderIsGivenUpAfterTriesPlusOneAttempts)
{
    modbus->disconnectFromDevice();
    QElapsedTimer clock;
    clock.start();
    // With tries = 2 there are three attempts. The bounds allow 50 to 100 ms per attempt, plus 100
    // ms of slack: from 150 ms up to, but not including, 400 ms.
    EXPECT_FALSE(device.detectBootloader(QSerialPort::Baud115200, 2));
    EXPECT_GE(clock.elapsed(), 3 * 50);
    EXPECT_LT(clock.elapsed(), 3 * 100 + 100);
}

TEST_F(VKDeviceBaseTest, FailedJumpLeavesThePortOpenAndReportsFalse)
{
    simulator.setFault(9, QStringLiteral("mute"));
    // A mute device makes the jump fail with NotConnectedError, and the transport keeps the port.
    EXPECT_FALSE(device.jumpToVeltrikBootloader(2000));
    EXPECT_TRUE(modbus->isConnected());
    EXPECT_EQ(device.error(), VKDeviceBase::NotConnectedError);
}

TEST_F(VKDeviceBaseTest, ProductionWriteIsReadBack)
{
    // Prefix "XY" and number 77 read back as "XY-0077", so the number is padded to four digits
    // after a hyphen.
    EXPECT_TRUE(device.setSerialNumberAndProductionYear(QStringLiteral("XY"), 77, 2025));
    EXPECT_EQ(simulator.registerValue(9, 401), 0x4900);
    EXPECT_EQ(device.getSerialNumber(), QStringLiteral("XY-0077"));
    EXPECT_EQ(device.getProductionYear(), 2025);
}

// Every test of this fixture starts with the simulator in bootloader mode. An ASSERT failure in
// SetUp skips the test body.
class BootloaderDetectionTest : public VKDeviceBaseTest
{
protected:
    void SetUp() override
    {
        VKDeviceBaseTest::SetUp();
        ASSERT_TRUE(device.resetDeviceToBootloader(0x2A00, false, 0));
        ASSERT_EQ(simulator.mode(), QStringLiteral("bootloader"));
    }
};

TEST_F(BootloaderDetectionTest, AnswerToTheLastAttemptIsDetected)
{
    // With tries = 3, this answer is detected while "sync 4" is not. That makes four attempts,
    // counted from 0 to tries.
    simulator.command(QStringLiteral("sync 3"));
    EXPECT_TRUE(device.detectBootloader(QSerialPort::Baud19200, 3));
}

TEST_F(BootloaderDetectionTest, NoAttemptIsMadeBeyondTriesPlusOne)
{
    simulator.command(QStringLiteral("sync 4"));
    EXPECT_FALSE(device.detectBootloader(QSerialPort::Baud19200, 3));
}

TEST_F(BootloaderDetectionTest, NotAcknowledgeCountsAsDetection)
{
    // With tries = 0 there is a single attempt, and a not-acknowledge answer to it is enough.
    simulator.command(QStringLiteral("sync 0 1f"));
    EXPECT_TRUE(device.detectBootloader(QSerialPort::Baud19200, 0));
}

TEST_F(BootloaderDetectionTest, TwoByteAnswerDoesNotCountAndTheSyncIsSentAgain)
{
    simulator.command(QStringLiteral("sync 0 7979"));
    const int replies = simulator.replyCount();
    // A two-byte answer is not taken, so all tries + 1 = 3 attempts are made and each one draws a
    // reply.
    EXPECT_FALSE(device.detectBootloader(QSerialPort::Baud19200, 2));
    EXPECT_EQ(simulator.replyCount(), replies + 3);
}

TEST_F(VKDeviceBaseTest, ManualResetOpensThePortAndRetriesTheCommandUntilItIsTaken)
{
    // The test starts disconnected at 9600 baud. The manual reset opens the port itself and leaves
    // it closed at 115200 when it is done.
    modbus->disconnectFromDevice();
    modbus->setBaudRate(QSerialPort::Baud9600);
    EXPECT_TRUE(device.resetDeviceToBootloader(0x3500, true, 2000));
    EXPECT_EQ(modbus->getBaudrate(), 115200);
    EXPECT_FALSE(modbus->isConnected());
    EXPECT_EQ(simulator.mode(), QStringLiteral("bootloader"));
}

TEST_F(VKDeviceBaseTest, ManualResetEndsWithItsWindow)
{
    simulator.setFault(9, QStringLiteral("mute"));
    QElapsedTimer clock;
    clock.start();
    // Against a mute device the command is retried until the 300 ms window ends. The call takes at
    // least 300 ms, less than a second, and sends at least one request.
    EXPECT_FALSE(device.resetDeviceToBootloader(0x3500, true, 300));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(modbus->isConnected());
    EXPECT_GE(simulator.requestCount(9), 1);
}

TEST_F(VKDeviceBaseTest, AbortEndsAManualReset)
{
    simulator.setFault(9, QStringLiteral("mute"));
    // The single shot can only fire while the reset runs the event loop during its waits. The
    // abort then ends the call long before its 10 s window.
    QTimer::singleShot(200, [this] { device.abortManualResetToBootLoader(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device.resetDeviceToBootloader(0x3500, true, 10000));
    EXPECT_LT(clock.elapsed(), 1500);
}

// Each jump gets its own simulator and transport, so the two sets of received frames cannot mix.
TEST(VKDeviceBaseJumpTest, TwoJumpsWriteTheirOwnCommands)
{
    GripperSimulator first;
    GripperSimulator second;
    const VKModbusCustomFactory factory;
    const auto firstBus = factory.createModbus(first.portPath(), QSerialPort::Baud115200);
    const auto secondBus = factory.createModbus(second.portPath(), QSerialPort::Baud115200);
    ASSERT_TRUE(firstBus->connectToDevice());
    ASSERT_TRUE(secondBus->connectToDevice());

    // Each device is a temporary and lives only for its jump call.
    EXPECT_TRUE(VKDeviceBase(firstBus, 9).jumpToStBootloader(2000));
    EXPECT_TRUE(VKDeviceBase(secondBus, 9).jumpToVeltrikBootloader(2000));
    // The two frames differ in the written word, 2a00 for this jump and 3500 for the other, and in
    // their last four characters.
    EXPECT_EQ(first.receivedFrames(), QStringList{QStringLiteral("091001900001022a00d360")});
    EXPECT_EQ(second.receivedFrames(), QStringList{QStringLiteral("091001900001023500db50")});
}

} // namespace
