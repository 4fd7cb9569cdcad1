/*
 * Checks which port names count as the tool port, and what a GripperList reports before it has
 * been started.
 */
#include "GripperNotFoundException.h"
#include "list/GripperList.h"

#include <gtest/gtest.h>

using namespace Gripper;

namespace {

struct ToolPortRow
{
    const char* portName;
    bool toolPort;
};

class ToolPortTest : public testing::TestWithParam<ToolPortRow>
{
};

TEST_P(ToolPortTest, OnlyTheToolLinkAndItsSimulationAreToolPorts)
{
    // Only the exact names match; a path, an extra suffix or an empty name does not.
    EXPECT_EQ(isToolPort(QString::fromLatin1(GetParam().portName)), GetParam().toolPort);
}

INSTANTIATE_TEST_SUITE_P(Names, ToolPortTest,
                         testing::Values(ToolPortRow{"ttyTool", true}, ToolPortRow{"ttyVirtualTool", true},
                                         ToolPortRow{"/dev/ur-ttylink/ttyTool", false},
                                         ToolPortRow{"/dev/ttyVirtualTool", false}, ToolPortRow{"ttyUSB0", false},
                                         ToolPortRow{"ttyToolX", false}, ToolPortRow{"", false}));

TEST(GripperListTest, ListThatIsNotStartedHasNoTransportAndNoGrippers)
{
    // Built with a null argument and false, the list has no transport, no grippers, and reports
    // the SCANNING state.
    const GripperList list(nullptr, false);
    EXPECT_EQ(list.getModbusName(), QString());
    EXPECT_FALSE(list.isModbusConnected());
    EXPECT_EQ(list.getPrintableState(), "SCANNING");
    EXPECT_TRUE(list.getDiscoveredSlaveIds().isEmpty());
    EXPECT_FALSE(list.isGripperConnected(9));
    try {
        // An unknown slave ID throws, and the message carries that ID.
        list.getGripperFromSlaveId(7);
        FAIL() << "no exception";
    } catch (const GripperNotFoundException& error) {
        EXPECT_STREQ(error.what(), "Gripper with ID 7 not found");
    }
}

} // namespace
