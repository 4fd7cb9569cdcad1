#include "devices/VKAbstractDeviceBase.h"

#include <gtest/gtest.h>

namespace {

TEST(VKDeviceModelTest, TwoCharacterKeysComeBeforeThreeCharacterOnes)
{
    const std::pair<const char*, VKDeviceModel> rows[] = {
        {"KA7-1.6.15", DeviceModelKA7}, {"KA5-2.0.0", DeviceModelKA5},     {"KB1-1.0.0", DeviceModelKB},
        {"VEX-1.0.0", DeviceModelVEX},  {"BLX-0.1.2", DeviceModelBL},      {"KR", DeviceModelKR},
        {"ZZ9-1.0.0", UnknownDeviceModel}, {"K", UnknownDeviceModel}, {"", UnknownDeviceModel}};
    for (const auto& [firmwareVersion, model] : rows)
        EXPECT_EQ(VKAbstractDeviceBase::getModel(QString::fromLatin1(firmwareVersion)), model) << firmwareVersion;
}

TEST(VKDeviceModelAddressTest, OnlyTheVexModelKeepsItsIdentityElsewhere)
{
    EXPECT_EQ(VKAbstractDeviceBase::getSerialNumberRegisterAddress(DeviceModelVEX), 0);
    EXPECT_EQ(VKAbstractDeviceBase::getProductionYearRegisterAddress(DeviceModelVEX), 4);
    EXPECT_EQ(VKAbstractDeviceBase::getFirmwareRegisterAddress(DeviceModelVEX), 32);
    for (VKDeviceModel model : {UnknownDeviceModel, DeviceModelKA7, DeviceModelBL}) {
        EXPECT_EQ(VKAbstractDeviceBase::getSerialNumberRegisterAddress(model), 510);
        EXPECT_EQ(VKAbstractDeviceBase::getProductionYearRegisterAddress(model), 514);
        EXPECT_EQ(VKAbstractDeviceBase::getFirmwareRegisterAddress(model), 500);
    }
}

} // namespace
