/*
 * Checks how GripperRequest is packed into three 16-bit output registers and how three input
 * registers are unpacked into GripperEcho. Each output field is set alone and checked at its
 * place. outputLayout pairs field names with member pointers, so one loop can set every field.
 */
#include "device/GripperRegisters.h"

#include <gtest/gtest.h>

using namespace Gripper;

namespace {

struct OutputRow
{
    const char* name;
    // A pointer to a byte member of GripperRequest, so one test body can set any field.
    quint8 GripperRequest::*field;
    quint8 value;
    QVector<quint16> expected;
};

class EncodeOutputTest : public testing::TestWithParam<OutputRow>
{
};

TEST_P(EncodeOutputTest, PutsTheFieldInPlace)
{
    GripperRequest request;
    // Activation is cleared so that, with the rest of the request as constructed, only the chosen
    // field appears in the output.
    request.activation = 0;
    request.*(GetParam().field) = GetParam().value;
    EXPECT_EQ(encodeOutput(request), GetParam().expected);
}

// Register 0 holds the one-bit flags, 0x0010 through 0x2000. Register 1 holds the peak current
// high and the position low, and register 2 the speed high and the force low.
INSTANTIATE_TEST_SUITE_P(
    Fields, EncodeOutputTest,
    testing::Values(OutputRow{"LedBypass", &GripperRequest::ledBypass, 1, {0x0010, 0, 0}},
                    OutputRow{"LedRed", &GripperRequest::ledRed, 1, {0x0020, 0, 0}},
                    OutputRow{"LedBlue", &GripperRequest::ledBlue, 1, {0x0040, 0, 0}},
                    OutputRow{"LedGreen", &GripperRequest::ledGreen, 1, {0x0080, 0, 0}},
                    OutputRow{"Activation", &GripperRequest::activation, 1, {0x0100, 0, 0}},
                    OutputRow{"Mode", &GripperRequest::mode, 1, {0x0200, 0, 0}},
                    OutputRow{"GoTo", &GripperRequest::goTo, 1, {0x0800, 0, 0}},
                    OutputRow{"AutoRelease", &GripperRequest::autoRelease, 1, {0x1000, 0, 0}},
                    OutputRow{"AutoReleaseDirection", &GripperRequest::autoReleaseDirection, 1, {0x2000, 0, 0}},
                    OutputRow{"MaxPeakSupplyCurrent", &GripperRequest::maxPeakSupplyCurrent, 0xA5, {0, 0xA500, 0}},
                    OutputRow{"Position", &GripperRequest::position, 0xC8, {0, 0x00C8, 0}},
                    OutputRow{"Speed", &GripperRequest::speed, 0x7F, {0, 0, 0x7F00}},
                    OutputRow{"Force", &GripperRequest::force, 0x33, {0, 0, 0x0033}},
                    // A flag holding more than one bit must not spill into its neighbours.
                    OutputRow{"FlagMaskedToOneBit", &GripperRequest::mode, 3, {0x0200, 0, 0}}),
    [](const testing::TestParamInfo<OutputRow>& info) { return std::string(info.param.name); });

TEST(EncodeOutputTest, EverythingSetLeavesTheUnusedBitsClear)
{
    GripperRequest request;
    for (const auto& [field, member] : outputLayout)
        request.*member = 0xFF;
    // With every field at 0xFF, register 0 is 0x3BF0, which is bits 4 to 9 and 11 to 13. Bits 0 to
    // 3, 10, 14 and 15 stay clear, and the byte fields fill registers 1 and 2.
    EXPECT_EQ(encodeOutput(request), (QVector<quint16>{0x3BF0, 0xFFFF, 0xFFFF}));
}

TEST(DecodeInputTest, TakesEveryEchoFieldFromItsBits)
{
    // vacuum 2, activation 1, mode 3, goto 1, status 3, object 2; fault 0xA (high nibble ignored),
    // position request 0x64; position 0x80, current 0x21.
    const GripperEcho echo = decodeInput({0x8000 | 0x3000 | 0x0800 | 0x0600 | 0x0100 | 0x0002, 0xFA64, 0x8021});
    EXPECT_EQ(echo.vacuumStatus, 2);
    EXPECT_EQ(echo.activation, 1);
    EXPECT_EQ(echo.mode, 3);
    EXPECT_EQ(echo.goTo, 1);
    EXPECT_EQ(echo.status, 3);
    EXPECT_EQ(echo.objectFlag, 2);
    // The fault is the low nibble of the second register's high byte, so 0xFA gives 0xA, and the
    // position request is its low byte. The third register holds the position high and the motor
    // current low.
    EXPECT_EQ(echo.fault, 0xA);
    EXPECT_EQ(echo.positionRequest, 0x64);
    EXPECT_EQ(echo.position, 0x80);
    EXPECT_EQ(echo.motorCurrent, 0x21);
}

TEST(DecodeInputTest, CountersAreLowWordFirst)
{
    // Joins two 16-bit words into one 32-bit value, with the first word as the low half.
    EXPECT_EQ(joinLowWordFirst({0x5678, 0x1234}), 0x12345678u);
}

} // namespace
