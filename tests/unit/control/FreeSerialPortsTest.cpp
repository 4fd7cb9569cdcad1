#include "modbus/FreeSerialPorts.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Gripper;

namespace {

// Exit codes of the two fuser programs by port: a negative one means "./fuser"
// did not run, so that "fuser" decides.
struct FuserRow
{
    const char* name;
    int localExitCode;
    int pathExitCode;
    bool free;
};

class FreeSerialPortsTest : public testing::TestWithParam<FuserRow>
{
};

TEST_P(FreeSerialPortsTest, FuserDecidesAndTheDevicePathIsListed)
{
    QStringList programsRun;
    const auto exitCodeOf = [&programsRun](const QString& program, const QString& portName) {
        programsRun << program + QLatin1Char(' ') + portName;
        return program == QLatin1String("./fuser") ? GetParam().localExitCode : GetParam().pathExitCode;
    };
    const QVector<QString> free = FreeSerialPorts::freeUsbPorts({{"ttyUSB0", "/dev/ttyUSB0"}}, exitCodeOf);
    EXPECT_EQ(free, GetParam().free ? QVector<QString>{"/dev/ttyUSB0"} : QVector<QString>{});
    EXPECT_EQ(programsRun.size(), GetParam().localExitCode < 0 ? 2 : 1);
    EXPECT_EQ(programsRun.first(), QStringLiteral("./fuser ttyUSB0"));
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, FreeSerialPortsTest,
                         testing::Values(FuserRow{"NobodyHoldsIt", 1, 0, true}, FuserRow{"Held", 0, 1, false},
                                         FuserRow{"NoLocalFuserAndFree", -2, 1, true},
                                         FuserRow{"NoLocalFuserAndHeld", -2, 0, false},
                                         FuserRow{"NoFuserAtAll", -2, -2, false},
                                         FuserRow{"LocalFuserCrashed", -1, 1, true}),
                         [](const testing::TestParamInfo<FuserRow>& info) { return std::string(info.param.name); });

TEST(FreeSerialPortsNamesTest, OnlyUsbSerialPortsAreAskedAbout)
{
    QStringList asked;
    const auto exitCodeOf = [&asked](const QString&, const QString& portName) {
        asked << portName;
        return 1;
    };
    const QVector<QString> free = FreeSerialPorts::freeUsbPorts(
        {{"ttyS0", "/dev/ttyS0"}, {"ttyACM1", "/dev/ttyACM1"}, {"tnt0", "/dev/tnt0"}, {"ttyUSB2", "/dev/ttyUSB2"},
         {"TTYUSB3", "/dev/TTYUSB3"}},
        exitCodeOf);
    EXPECT_EQ(free, (QVector<QString>{"/dev/ttyACM1", "/dev/ttyUSB2"}));
    EXPECT_EQ(asked, (QStringList{"ttyACM1", "ttyUSB2"}));
}

} // namespace
