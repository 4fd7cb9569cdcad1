#include "DaemonOnToolPort.h"
#include "PythonXmlRpcClient.h"
#include "QtPrinters.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr quint32 firmwareAddress = 0x08080000;
// The simulated gripper reports firmware KA7-1.6.15: a model with the STM32 bootloader.
const QString firmwarePath = QStringLiteral("firmware/KA7-1.6.15.bin");
constexpr int upgradeTimeoutMs = 20000;
const QByteArray reconnection = R"(["reconnectAndResume"])";
const QByteArray reconnectionRefused = "fault 12 Could not reconnect to grippers";
const QByteArray refusalLine =
    "Warning: Reconnection request rejected as a bootloader jump or a firmware upgrade is in progress";

// The daemon on the virtual tool port with the real bootflux and a firmware
// image of the simulated gripper's model in its working directory.
class UpgradeRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.simulator->isReady());
        const QDir workingDirectory(bus.daemon.workingDirectory());
        ASSERT_TRUE(QFile::link(QStringLiteral(BOOTFLUX_PATH), workingDirectory.filePath(QStringLiteral("bootflux"))));
        ASSERT_TRUE(workingDirectory.mkpath(QStringLiteral("firmware")));
        writeFirmware(firmware);
        client = std::make_unique<TextClient>(bus.textPort());
        ASSERT_EQ(client->getUntil("SID", "[9]", DaemonOnToolPort::discoveryTimeoutMs), "[9]");
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "Daemon log:\n" << bus.daemon.standardError().toStdString();
    }

    void writeFirmware(const QByteArray& contents)
    {
        writeTestFile(QDir(bus.daemon.workingDirectory()).filePath(firmwarePath), contents);
    }

    // SET UPG 1 after the jump; the tool runs while GET UPG answers 1.
    void upgrade()
    {
        ASSERT_EQ(client->set("UPG 1"), "ack");
        EXPECT_EQ(client->get("UPG"), "1");
        EXPECT_EQ(client->getUntil("UPG", "0", upgradeTimeoutMs), "0");
    }

    DaemonOnToolPort bus{{9}};
    std::unique_ptr<TextClient> client;
    // Sixteen blocks of 128 bytes and a last one of 100.
    const QByteArray firmware = firmwareImage(16 * 128 + 100, 11);
};

} // namespace

TEST_F(UpgradeRoadTest, AFailedUpgradeEndsAndARetryWritesTheFirmwareAndBringsTheGripperBack)
{
    ASSERT_EQ(client->set("BLD 1"), "ack");
    ASSERT_EQ(bus.simulator->mode(), QStringLiteral("bootloader"));

    // The device stops answering in the middle of the write.
    bus.simulator->bootloaderCommand(QStringLiteral("fault data:31 mute 5"));
    upgrade();
    EXPECT_TRUE(bus.daemon.waitForLog("Info: \"downloading\\n\""));
    EXPECT_TRUE(bus.daemon.waitForLog("Info: \"\\\"invalid download\\\"\\n\""));
    EXPECT_TRUE(bus.daemon.waitForLog("completed with exit code 69 which is an error"));

    // Reset into its bootloader, the device takes the upgrade asked for again.
    bus.simulator->bootloaderCommand(QStringLiteral("fault none"));
    bus.simulator->command(QStringLiteral("jump"));
    upgrade();
    EXPECT_TRUE(bus.daemon.waitForLog("Info: \"going\\n\""));
    EXPECT_TRUE(bus.daemon.waitForLog("completed with exit code 0 which is normal"));
    EXPECT_EQ(bus.simulator->flash(firmwareAddress, firmware.size() + 1), firmware + '\xff');
    EXPECT_EQ(bus.simulator->mode(), QStringLiteral("modbus"));

    // Once a client resumes the list, the gripper answers at its id again.
    EXPECT_EQ(client->get("SID"), "[]");
    EXPECT_EQ(client->set("MUTE 0"), "ack");
    EXPECT_EQ(client->getUntil("SID", "[9]", DaemonOnToolPort::discoveryTimeoutMs), "[9]");
    EXPECT_EQ(client->get("FWV"), "KA7-1.6.15");
}

TEST_F(UpgradeRoadTest, AnEmptyFirmwareFileFailsTheToolAndLeavesTheApplicationInPlace)
{
    bus.simulator->loadFlash(firmwareAddress, firmware);
    writeFirmware({});
    ASSERT_EQ(client->set("BLD 1"), "ack");
    // The tool starts, so the request is taken; its failure shows in the log.
    upgrade();
    EXPECT_TRUE(bus.daemon.waitForLog("\\\"invalid download\\\"\\n\""));
    EXPECT_TRUE(bus.daemon.waitForLog("completed with exit code 68 which is an error"));
    EXPECT_EQ(bus.simulator->bootloaderCommand(QStringLiteral("erasures")), QString());
    EXPECT_EQ(bus.simulator->bootloaderCommand(QStringLiteral("went")), QStringLiteral("none"));
    EXPECT_EQ(bus.simulator->flash(firmwareAddress, firmware.size()), firmware);
}

// Another client asks for a reconnection during the jump and during the tool's
// run: both are refused, and the list sends nothing onto the bootloader's line.
TEST_F(UpgradeRoadTest, AReconnectionDuringAJumpOrAnUpgradeIsRefused)
{
    PythonXmlRpcClient other(bus.xmlRpcPort());
    // Late replies keep the jump's exchanges waiting, serving other clients;
    // the bootloader answers at the pace of its line, so that the tool runs for a while.
    bus.simulator->setDelay(9, 70);
    bus.simulator->command(QStringLiteral("line 19200"));
    client->send("SET BLD 1\n");
    ASSERT_TRUE(bus.daemon.waitForLog("Info: All interactions from the Gripper List main thread will be paused"));
    EXPECT_EQ(other.call(reconnection), reconnectionRefused);
    EXPECT_TRUE(bus.daemon.waitForLog(refusalLine));
    ASSERT_EQ(client->read(3, DaemonOnToolPort::discoveryTimeoutMs), "ack");
    ASSERT_EQ(bus.simulator->mode(), QStringLiteral("bootloader"));

    ASSERT_EQ(client->set("UPG 1"), "ack");
    ASSERT_EQ(client->get("UPG"), "1");
    EXPECT_EQ(other.call(reconnection), reconnectionRefused);
    EXPECT_TRUE(bus.daemon.waitForLog(refusalLine, 10000, 2));
    EXPECT_EQ(client->get("UPG"), "1") << "refused while the tool still ran";
    EXPECT_EQ(client->getUntil("UPG", "0", upgradeTimeoutMs), "0");
    EXPECT_TRUE(bus.daemon.waitForLog("completed with exit code 0 which is normal"));
    EXPECT_EQ(bus.simulator->flash(firmwareAddress, firmware.size()), firmware);
    EXPECT_EQ(bus.simulator->modbusRequestsInBootloader(), QStringList());

    // Once the tool has ended, a reconnection brings the gripper back.
    bus.simulator->setDelay(9, 0);
    EXPECT_EQ(other.call(reconnection), "value true");
    EXPECT_EQ(client->get("SID"), "[9]");
}
