#include "GripperListFixture.h"

#include <QFileInfo>

using namespace Gripper;

// These tests use the fixed tool-port path /dev/ttyVirtualTool and never run in parallel.
namespace {

bool anyToolPortExists()
{
    for (const char* path : {"/dev/ttyTool", "/dev/ur-ttylink/ttyTool", "/dev/ttyVirtualTool"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return true;
    }
    return false;
}

class GripperOnVirtualToolPort : public ListOnSimulatedBus
{
protected:
    GripperOnVirtualToolPort() : ListOnSimulatedBus({9}, true, preparedToolPort())
    {
        list = std::make_unique<GripperList>(scannerOver(std::make_shared<SerialPortProvider>()), true);
    }

    // The virtual tool port, or, when a tool port exists already, a link of
    // the test's own so that the test leaves it alone before it skips.
    static QString preparedToolPort()
    {
        toolPortTaken = anyToolPortExists();
        return toolPortTaken ? QString() : QStringLiteral("/dev/ttyVirtualTool");
    }

    void SetUp() override
    {
        if (toolPortTaken)
            GTEST_SKIP() << "a tool port exists on this machine";
        ListOnSimulatedBus::SetUp();
    }

    static bool toolPortTaken;
};

bool GripperOnVirtualToolPort::toolPortTaken = false;

TEST_F(GripperOnVirtualToolPort, ExcludingToolPortsClosesTheOpenToolPortEvenWhenPaused)
{
    startAndFindAll();
    EXPECT_EQ(list->getModbusName(), QStringLiteral("ttyVirtualTool"));
    list->setConsiderToolPort(true);
    EXPECT_FALSE(logged(QStringLiteral("Info: Setting scanning for Gripper presence to consider tool to:  true")));

    list->setPauseAllInteractions(true);
    list->setConsiderToolPort(false);
    EXPECT_TRUE(logged(QStringLiteral("Info: Setting scanning for Gripper presence to consider tool to:  false")));
    ASSERT_TRUE(eventually([this] { return !list->isModbusConnected(); }));
    EXPECT_TRUE(logged(
        QStringLiteral("Info: Tool port was already in use for gripper. Disconnecting from tool port:  \"ttyVirtualTool\"")));
    EXPECT_TRUE(list->isGripperConnected(9)) << "the map changes only with the next applied discovery";

    // Resumed, the input exchange finds the bus closed and discovery leaves the tool port out.
    list->setPauseAllInteractions(false);
    EXPECT_TRUE(eventually([this] { return list->getDiscoveredSlaveIds().isEmpty(); }));
    EXPECT_FALSE(list->isModbusConnected());
}

} // namespace
