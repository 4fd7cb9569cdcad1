/*
 * Checks that UpgradeService owns exactly one VKStBootloader child, with no port name, and offers
 * the upgradePercentageDone signal. Also checks that a bootloader built with only a parent keeps
 * QSerialPort's default of 9600 baud.
 */
#include "bootloader/UpgradeService.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(UpgradeServiceTest, HoldsABootloaderClientWithoutPortNameAsItsChild)
{
    UpgradeService service;
    QSignalSpy progress(&service, &UpgradeService::upgradePercentageDone);
    EXPECT_TRUE(progress.isValid());
    const QList<VKStBootloader*> bootloaders = service.findChildren<VKStBootloader*>();
    ASSERT_EQ(bootloaders.size(), 1);
    EXPECT_TRUE(bootloaders.first()->getPortName().isEmpty());
}

TEST(VKStBootloaderConstructionTest, WithAParentOnlyThereIsNoPortToOpen)
{
    QObject parent;
    auto* bootloader = new VKStBootloader(&parent);
    EXPECT_EQ(bootloader->parent(), &parent);
    EXPECT_TRUE(bootloader->getPortName().isEmpty());
    EXPECT_EQ(bootloader->getBaudrate(), QSerialPort::Baud9600) << "the port's default";
    // With an empty port name, the connect attempt reports CANNOT_OPEN_PORT_ERROR.
    EXPECT_EQ(bootloader->connectToBootloader(), VKStBootloader::CANNOT_OPEN_PORT_ERROR);
    EXPECT_FALSE(bootloader->isConnectedToBootloader());
}
