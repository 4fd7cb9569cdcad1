/*
 * Runs the real scanner against the fixed tool-port paths. With none present, the scan finds
 * nothing and returns quickly. With the simulator linked at the virtual tool path, it finds slave
 * 9 there with a 100 ms timeout. Both tests skip when any tool port already exists.
 */
#include "GripperSimulator.h"
#include "discovery/GripperScanner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Gripper;

// These tests use the fixed tool-port paths under /dev and never run in parallel.
namespace {

const QString virtualToolPath = QStringLiteral("/dev/ttyVirtualTool");

GripperScanner systemScanner()
{
    return GripperScanner(std::make_shared<ModbusConstraintsFactory>(), std::make_shared<GripperScanResultsFactory>(),
                          std::make_shared<VK2FingerGripperFinder>(), std::make_shared<SerialPortProvider>());
}

bool anyToolPortExists()
{
    for (const char* path : {"/dev/ttyTool", "/dev/ur-ttylink/ttyTool", "/dev/ttyVirtualTool"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return true;
    }
    return false;
}

TEST(ToolPortDiscoveryTest, MissingToolPortsCostNoMoreThanTheirOpens)
{
    // An existing tool port would change what the scan finds and how long it takes, so the test
    // skips.
    if (anyToolPortExists())
        GTEST_SKIP() << "a tool port exists on this machine";
    QElapsedTimer clock;
    clock.start();
    const auto results = systemScanner().scan(true);
    EXPECT_TRUE(results->grippers.isEmpty());
    EXPECT_FALSE(results->modbus->isConnected());
    // The three missing ports only fail to open, and together they must cost less than a second.
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(ToolPortDiscoveryTest, GripperOnTheVirtualToolPortIsFound)
{
    if (anyToolPortExists())
        GTEST_SKIP() << "a tool port exists on this machine";
    GripperSimulator simulator({9}, virtualToolPath);
    ASSERT_TRUE(simulator.isReady());
    const auto results = systemScanner().scan(true);
    EXPECT_EQ(results->grippers.keys(), QList<quint8>{9});
    // The port name is reported without its /dev/ prefix.
    EXPECT_EQ(results->modbus->getPortName(), QStringLiteral("ttyVirtualTool"));
    EXPECT_EQ(results->modbus->getConstraints().getTimeout(), 100);
}

} // namespace
