/*
 * Checks how GripperFirmwareUpgradeService picks a gripper model from a firmware name, and the
 * argument list it builds for flashing a device.
 */
#include "upgrade/GripperFirmwareUpgradeService.h"

#include <gtest/gtest.h>

using namespace Gripper;

namespace {

struct FirmwareTextCase
{
    const char* text;
    const char* model;
};

class FirmwareModelTest : public ::testing::TestWithParam<FirmwareTextCase>
{
};

} // namespace

TEST_P(FirmwareModelTest, TheSecondCharacterNamesTheModel)
{
    // findModel returns a pointer, which is null when no model matches.
    const auto* model = GripperFirmwareUpgradeService::findModel(QString::fromLatin1(GetParam().text));
    EXPECT_EQ(model ? model->name : std::string("none"), GetParam().model);
}

// Only the second character counts, so XA matches like KA7. A lower-case or unknown letter matches
// nothing, and texts shorter than two characters give null.
INSTANTIATE_TEST_SUITE_P(Texts, FirmwareModelTest,
                         ::testing::Values(FirmwareTextCase{"KA7-1.6.15", "Bifor"}, FirmwareTextCase{"KB4-1.4.6", "Palmek"},
                                           FirmwareTextCase{"KR6-2.0.2", "Sukro"}, FirmwareTextCase{"KF4-2.0.2", "Ventor"},
                                           FirmwareTextCase{"XA", "Bifor"}, FirmwareTextCase{"Ka7", "none"},
                                           FirmwareTextCase{"KZ1", "none"}, FirmwareTextCase{"A", "none"},
                                           FirmwareTextCase{"", "none"}));

TEST(FirmwareModelTest, ArgumentsNameTheDevicePathBaudRateAndImage)
{
    // The port name becomes a /dev path and the baud rate its decimal number, followed by the
    // image path.
    const std::vector<std::string> expected = {"-p", "/dev/ttyUSB0", "-b", "115200", "-f", "firmware/KB4-1.4.6.bin",
                                               "-d", "-g"};
    EXPECT_EQ(GripperFirmwareUpgradeService::createArguments("firmware/KB4-1.4.6.bin", QSerialPort::Baud115200, "ttyUSB0"),
              expected);
}
