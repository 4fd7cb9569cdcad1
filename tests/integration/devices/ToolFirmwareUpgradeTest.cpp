#include "GripperSimulator.h"
#include "devices/VKDeviceBase.h"
#include "devices/VKModbusCustom.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The firmware upgrade through the real stm32flash, run as "./stm32flash" from
// a working directory of the test's own, into the simulated gripper's
// bootloader. A pseudo-terminal has no parity, so "./stm32flash" runs it with
// 8N1 framing in place of the bootloader's 8E1. It is given "/dev/" and the
// port name, so the simulator is linked at the fixed tool-port name.
class ToolFirmwareUpgradeTest : public testing::Test
{
protected:
    ToolFirmwareUpgradeTest() : previous(QDir::currentPath()) { QDir::setCurrent(directory.path()); }
    ~ToolFirmwareUpgradeTest() override { QDir::setCurrent(previous); }

    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        QFile flasher(QStringLiteral("stm32flash"));
        ASSERT_TRUE(flasher.open(QIODevice::WriteOnly));
        flasher.write("#!/bin/sh\nexec /usr/bin/stm32flash -m 8n1 \"$@\"\n");
        flasher.close();
        ASSERT_TRUE(flasher.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile file(QStringLiteral("image.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
        modbus.setBaudRate(QSerialPort::Baud115200);
        ASSERT_TRUE(modbus.connectToDevice());
    }

    QTemporaryDir directory;
    QString previous;
    const QByteArray image = QByteArray(3000, '\x5A') + QByteArray(1000, '\xA5');
    GripperSimulator simulator{{9}, QStringLiteral("/dev/ttyVirtualTool")};
    VKModbusCustom modbus{simulator.portPath()};
    VKDeviceBase device{modbus, 9};
};

TEST_F(ToolFirmwareUpgradeTest, TheFlashingProgramWritesTheImageAndReportsItsProgress)
{
    QSignalSpy progress(&device, &VKDeviceBase::upgradeProgressUpdate);
    QSignalSpy finished(&device, &VKDeviceBase::upgradeFinished);
    EXPECT_TRUE(device.upgradeFirmwareFromBinary(QStringLiteral("image.bin"), QSerialPort::Baud115200, false, 0));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().first().toInt(), 100);
    EXPECT_EQ(simulator.flash(0x08080000, image.size()), image);
    // Started at the bootloader's restart address, the gripper runs its firmware again.
    EXPECT_EQ(simulator.mode(), QStringLiteral("modbus"));
}

TEST_F(ToolFirmwareUpgradeTest, AFailingFlashingProgramFailsTheUpgrade)
{
    QSignalSpy finished(&device, &VKDeviceBase::upgradeFinished);
    EXPECT_FALSE(device.upgradeFirmwareFromBinary(QStringLiteral("missing.bin"), QSerialPort::Baud115200, false, 0));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
}

} // namespace
