/*
 * Integration tests of VKDeviceBase at unit 9 of a simulated gripper, reached through
 * VKModbusCustom on the simulator's port. They cover reading and caching the identity (firmware
 * version, model, serial number, production year) and writing serial number and year. They also
 * cover error reporting, resets into bootloaders, bootloader detection, reconnection,
 * serial-number letter checks and a failing upgrade. Helpers write register values straight into
 * the simulator so identity can be staged before the device reads it. requestCount and
 * receivedFrames show what actually went over the bus.
 */
#include "GripperSimulator.h"
#include "devices/VKDeviceBase.h"
#include "devices/VKModbusCustom.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Registers of a text, two characters each, high byte first.
QVector<int> textRegisters(const char* text)
{
    // Only four characters fit; shorter text is padded with zeros, so "KA7" gives 'K','A','7',0,
    // that is {0x4B41, 0x3700}.
    const QByteArray bytes = QByteArray(text).leftJustified(4, '\0');
    return {(static_cast<quint8>(bytes[0]) << 8) | static_cast<quint8>(bytes[1]),
            (static_cast<quint8>(bytes[2]) << 8) | static_cast<quint8>(bytes[3])};
}

class ToolDeviceBaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_TRUE(modbus.connectToDevice());
    }

    void setRegisters(int first, const QVector<int>& values)
    {
        for (int offset = 0; offset < values.size(); ++offset)
            simulator.setRegister(9, first + offset, values[offset]);
    }

    // A firmware version "CODE-major.minor.patch" in the registers at first.
    void setFirmwareVersion(int first, const char* productCode, int major, int minor, int patch)
    {
        const QVector<int> code = textRegisters(productCode);
        // The product code has at most three characters, so the major number takes the free fourth
        // byte: "KA7", 1, 6, 15 gives {0x4B41, 0x3701, 0x060F}.
        setRegisters(first, {code[0], code[1] | major, minor << 8 | patch});
    }

    // A serial number "PREFIX-number" in the registers at first.
    void setSerialNumber(int first, const char* prefix, quint32 number)
    {
        // Two prefix registers, then the number's low word and high word; "VX", 7 gives {0x5658,
        // 0x0000, 7, 0}.
        setRegisters(first, textRegisters(prefix) + QVector<int>{int(number & 0xFFFF), int(number >> 16)});
    }

    GripperSimulator simulator;
    // Declared after simulator so that portPath() exists when it is built, and device after it for
    // the same reason.
    VKModbusCustom modbus{simulator.portPath()};
    VKDeviceBase device{modbus, 9};
};

TEST_F(ToolDeviceBaseTest, IdentityIsReadOnceAndGivesTheModel)
{
    EXPECT_EQ(device.getFirmwareVersion(), QStringLiteral("KA7-1.6.15"));
    EXPECT_EQ(device.getModel(), DeviceModelKA7);
    EXPECT_EQ(device.getSerialNumber(), QStringLiteral("GRP-00042"));
    EXPECT_EQ(device.getProductionYear(), 2024);
    // The four getters cost three requests, and repeating them costs none because the values are
    // cached.
    EXPECT_EQ(simulator.requestCount(9), 3);
    device.getSerialNumber();
    device.getProductionYear();
    EXPECT_EQ(simulator.requestCount(9), 3);
    EXPECT_EQ(device.getSerialNumber(true), QStringLiteral("GRP-00042"));
    // Passing true bypasses the cache and costs exactly one more request.
    EXPECT_EQ(simulator.requestCount(9), 4);
}

TEST_F(ToolDeviceBaseTest, AClosedTransportIsNotAskedAndFailedReadsAreCommunicationErrors)
{
    modbus.disconnectFromDevice();
    EXPECT_FALSE(device.refreshFirmwareVersion());
    EXPECT_TRUE(device.getSerialNumber().isEmpty());
    // With the transport closed, the reads fail without a single request reaching the simulator.
    EXPECT_EQ(simulator.requestCount(9), 0);

    ASSERT_TRUE(modbus.connectToDevice());
    simulator.setFault(9, QStringLiteral("badcrc"));
    QSignalSpy errors(&device, &VKAbstractDeviceBase::errorOccurred);
    EXPECT_FALSE(device.refreshFirmwareVersion());
    EXPECT_EQ(device.error(), VKAbstractDeviceBase::CommunicationError);
    EXPECT_EQ(device.errorString(), QStringLiteral("CommunicationError"));
    EXPECT_EQ(errors.count(), 1);
    device.clearError();
    EXPECT_EQ(device.error(), VKAbstractDeviceBase::NoError);
    // clearError leaves both the device and its transport without an error.
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NoError);
}

TEST_F(ToolDeviceBaseTest, ASerialNumberOfZeroRegistersIsEmpty)
{
    // 510 is where the serial number sits for the default model; all-zero registers read as no
    // serial number at all.
    setRegisters(510, {0, 0, 0, 0});
    EXPECT_TRUE(device.getSerialNumber().isEmpty());
}

TEST_F(ToolDeviceBaseTest, ProductionWriteIsReadBackWithFiveDigits)
{
    EXPECT_TRUE(device.setSerialNumberAndProductionYear(QStringLiteral("XY"), 42, 2025));
    // The write ends with a value in register 401, a step the VEX model leaves out.
    EXPECT_EQ(simulator.registerValue(9, 401), 0x4900);
    EXPECT_EQ(device.getSerialNumber(), QStringLiteral("XY-00042"));
    EXPECT_EQ(device.getSerialNumber(true), QStringLiteral("XY-00042"));
    EXPECT_EQ(device.getProductionYear(), 2025);
}

TEST_F(ToolDeviceBaseTest, TheVexModelKeepsItsIdentityAtItsOwnAddresses)
{
    setFirmwareVersion(32, "VEX", 1, 2, 3);
    setSerialNumber(0, "VX", 7);
    simulator.setRegister(9, 4, 2022);
    // The model is set by hand here, so identity is read from the VEX addresses (firmware at 32,
    // serial at 0, year at 4).
    device.setModel(DeviceModelVEX);
    EXPECT_EQ(device.getFirmwareVersion(), QStringLiteral("VEX-1.2.3"));
    EXPECT_EQ(device.getSerialNumber(), QStringLiteral("VX-00007"));
    EXPECT_EQ(device.getProductionYear(), 2022);

    simulator.receivedFrames();
    EXPECT_TRUE(device.setSerialNumberAndProductionYear(QStringLiteral("VY"), 8, 2026));
    // Serial number and year, then read back: no commit to register 401.
    const QStringList frames = simulator.receivedFrames();
    // Modbus frame for function 0x10 at unit 9, address 0x0191 (401), one register; it must not
    // appear.
    EXPECT_TRUE(frames.filter(QStringLiteral("091001910001")).isEmpty()) << frames.join(' ').toStdString();
    EXPECT_EQ(simulator.registerValue(9, 4), 2026);
}

TEST_F(ToolDeviceBaseTest, TheBootloaderCommandFreesTheLineAndTheBootloaderIsDetected)
{
    EXPECT_TRUE(device.resetDeviceToBootloader(false, 0));
    // One register written at address 0x0190 (400) with value 0x2a00, followed by the frame's CRC.
    EXPECT_EQ(simulator.receivedFrames(), QStringList{QStringLiteral("091001900001022a00d360")});
    EXPECT_FALSE(modbus.isConnected());
    EXPECT_TRUE(device.detectBootloader(QSerialPort::Baud19200, 50));
}

TEST_F(ToolDeviceBaseTest, AnAnswerThatBeginsWithAnAcknowledgeCounts)
{
    ASSERT_TRUE(device.resetDeviceToBootloader(false, 0));
    simulator.command(QStringLiteral("sync 0 7979"));
    EXPECT_TRUE(device.detectBootloader(QSerialPort::Baud19200, 0));
}

TEST_F(ToolDeviceBaseTest, DetectionWhileTheTransportHoldsTheLineSendsNothing)
{
    const int replies = simulator.replyCount();
    EXPECT_FALSE(device.detectBootloader(QSerialPort::Baud19200, 50));
    EXPECT_EQ(device.error(), VKAbstractDeviceBase::NotConnectedError);
    // Detection refuses while the transport holds the port, reports NotConnectedError, and sends
    // no bytes, so the simulator stays in Modbus mode.
    EXPECT_EQ(simulator.replyCount(), replies);
    EXPECT_EQ(simulator.mode(), QStringLiteral("modbus"));
}

TEST_F(ToolDeviceBaseTest, TheManualResetWritesTheStCommandWithinItsWindow)
{
    modbus.disconnectFromDevice();
    EXPECT_TRUE(device.resetDeviceToBootloader(true, 2000));
    // Characters 14 to 17 of a single-register write frame are the value written.
    EXPECT_EQ(simulator.receivedFrames().last().mid(14, 4), QStringLiteral("2a00"));
    EXPECT_FALSE(modbus.isConnected());
    EXPECT_EQ(simulator.mode(), QStringLiteral("bootloader"));
}

TEST_F(ToolDeviceBaseTest, TheModelChoosesTheBootloaderOfAForcedReset)
{
    // Product code against the command value written; the unknown code falls back to the same
    // value as KA7.
    const std::pair<const char*, const char*> rows[] = {
        {"KA7", "2a00"}, {"KR1", "3500"}, {"BL2", "3500"}, {"ZZ9", "2a00"}};
    for (const auto& [productCode, command] : rows) {
        SCOPED_TRACE(productCode);
        setFirmwareVersion(500, productCode, 1, 0, 0);
        // A new device each row, so the firmware version and model are read fresh instead of
        // coming from a cache.
        VKDeviceBase fresh(modbus, 9);
        EXPECT_TRUE(fresh.forceResetDeviceToBootloader());
        EXPECT_EQ(simulator.receivedFrames().last().mid(14, 4), QString::fromLatin1(command));
        EXPECT_FALSE(modbus.isConnected());
        // Out of the bootloader for the next row.
        simulator.command(QStringLiteral("run"));
    }
}

TEST_F(ToolDeviceBaseTest, AForcedStResetCountsACommandLostInTheJumpAsTaken)
{
    simulator.setFault(9, QStringLiteral("mute"));
    // The muted device never replies, yet the forced reset reports success and the transport is
    // left closed.
    EXPECT_TRUE(device.forceResetDeviceToSTMBootloader());
    EXPECT_FALSE(modbus.isConnected());
    EXPECT_EQ(simulator.receivedFrames().last().mid(14, 4), QStringLiteral("2a00"));
}

TEST_F(ToolDeviceBaseTest, ReconnectionOpensTheLineAgain)
{
    // With the transport still open, a negative argument fails.
    EXPECT_FALSE(device.reconnectToPortAndDevice(-1));
    modbus.disconnectFromDevice();
    EXPECT_TRUE(device.reconnectToPortAndDevice(0));
    EXPECT_TRUE(modbus.isConnected());
    // Without registers of its own to poll or write, nothing goes on the bus.
    EXPECT_TRUE(device.updateOutput());
    EXPECT_EQ(simulator.requestCount(9), 0);
}

TEST_F(ToolDeviceBaseTest, TheSerialNumberTellsTheKindOfDevice)
{
    struct Row
    {
        const char* prefix;
        const QStringList& letters;
        bool valid;
    };
    // "v" passing along with "V" shows the letter match ignores case here, while "X" and "F" are
    // outside their lists.
    const Row rows[] = {{"V", VKDeviceBase::__vacuumGripperLetterList, true},
                        {"v", VKDeviceBase::__vacuumGripperLetterList, true},
                        {"X", VKDeviceBase::__vacuumGripperLetterList, false},
                        {"C", VKDeviceBase::__gripperLetterList, true},
                        {"HTM", VKDeviceBase::__deviceLetterList, true},
                        {"F", VKDeviceBase::__2FingerGripperLetterList, false}};
    for (const Row& row : rows) {
        setSerialNumber(510, row.prefix, 12345);
        // A new device, so the staged serial number is read instead of a cached one.
        VKDeviceBase fresh(modbus, 9);
        EXPECT_EQ(fresh.isValidDeviceFromLetterList(row.letters), row.valid) << row.prefix;
    }
}

TEST_F(ToolDeviceBaseTest, AnUpgradeOfADeviceThatDoesNotAnswerFailsAndSaysSo)
{
    simulator.setFault(9, QStringLiteral("mute"));
    QSignalSpy finished(&device, &VKDeviceBase::upgradeFinished);
    EXPECT_FALSE(device.upgradeFirmwareFromBinary(QStringLiteral("image.bin"), QSerialPort::Baud115200, false, 0));
    ASSERT_EQ(finished.count(), 1);
    // A failed upgrade still emits upgradeFinished exactly once, carrying false.
    EXPECT_FALSE(finished.first().first().toBool());
}

} // namespace
