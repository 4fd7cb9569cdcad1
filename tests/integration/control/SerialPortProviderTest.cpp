/*
 * Tests how serial ports are chosen. It covers the name filter of candidatePorts, how
 * isComPortAvailable reads an exit code, and the order and log line of getAvailableSerialPorts. It
 * also runs isPortFree against a port the simulator holds, with and without a fuser linked into a
 * private working directory.
 */
#include "GripperSimulator.h"
#include "LogCapture.h"
#include "discovery/SerialPortProvider.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Gripper;

namespace {

TEST(SerialPortProviderTest, OnlyFreeUsbAndVirtualPortsAreCandidates)
{
    const QStringList present = {"ttyS0", "ttyUSB0", "tnt0", "ttyACM1", "TTYUSB2", "ttyAMA0", "tnt1", "xttyUSB3"};
    const auto isFree = [](const QString& port) { return port != QLatin1String("tnt1"); };
    // Only ttyUSB0, tnt0 and ttyACM1 pass, in input order. ttyS0 and ttyAMA0 fail on their names,
    // TTYUSB2 on case, and xttyUSB3 because the match must start the name. tnt1 fails because
    // isFree rejects it.
    EXPECT_EQ(SerialPortProvider::candidatePorts(present, isFree), (QStringList{"ttyUSB0", "tnt0", "ttyACM1"}));
}

TEST(SerialPortProviderTest, OnlyExitCodeZeroMeansHeld)
{
    // Exit code 0 means a process holds the port, so it is not available; any other code, negative
    // ones included, counts as available.
    EXPECT_FALSE(SerialPortProvider::isComPortAvailable(0));
    EXPECT_TRUE(SerialPortProvider::isComPortAvailable(1));
    EXPECT_TRUE(SerialPortProvider::isComPortAvailable(-1));
    EXPECT_TRUE(SerialPortProvider::isComPortAvailable(-2));
}

TEST(SerialPortProviderTest, ToolPortsComeFirstAndTheListsAreLogged)
{
    LogCapture log;
    const QStringList ports = SerialPortProvider().getAvailableSerialPorts(true);
    ASSERT_GE(ports.size(), 3);
    // The three tool-port names head the list whether or not they exist on this machine.
    EXPECT_EQ(ports.mid(0, 3), (QStringList{"ttyTool", "/dev/ur-ttylink/ttyTool", "ttyVirtualTool"}));
    QStringList present;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        present.append(info.portName());
    // A single log line names both the ports present and the list returned.
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Info: Ports present: ( \"%1\" ), Ports available: ( \"%2\" )")
                                              .arg(present.join(", "), ports.join(", "))});
}

// Runs with a working directory of its own, where "./fuser" may be linked.
class FuserTest : public testing::Test
{
protected:
    // Switches to the temporary directory and restores the old working directory on destruction.
    FuserTest() : previous(QDir::currentPath()) { QDir::setCurrent(directory.path()); }
    ~FuserTest() override { QDir::setCurrent(previous); }

    void linkFuser() { ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/fuser"), QStringLiteral("fuser"))); }

    // The port name of the simulator's device as "/dev/" + name gives it.
    QString simulatorPortName() const { return simulator.devicePath().mid(5); }

    QTemporaryDir directory;
    QString previous;
    GripperSimulator simulator;
};

TEST_F(FuserTest, PortHeldByAnotherProcessIsNotFree)
{
    linkFuser();
    ASSERT_TRUE(simulator.isReady());
    EXPECT_FALSE(SerialPortProvider::isPortFree(simulatorPortName()));
}

TEST_F(FuserTest, PortNobodyHoldsIsFree)
{
    linkFuser();
    EXPECT_TRUE(SerialPortProvider::isPortFree(QStringLiteral("tntNoSuchPort")));
}

// With no ./fuser in the working directory, even the port the simulator holds counts as free.
TEST_F(FuserTest, WithoutFuserEveryPortCountsAsFree)
{
    ASSERT_TRUE(simulator.isReady());
    EXPECT_TRUE(SerialPortProvider::isPortFree(simulatorPortName()));
}

} // namespace
