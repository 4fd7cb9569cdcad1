#include "devices/VKAbstractDeviceBase.h"

#include <gtest/gtest.h>

namespace {

struct ModelRow
{
    const char* firmwareVersion;
    VKDeviceModel model;
};

class VKDeviceModelTest : public testing::TestWithParam<ModelRow>
{
};

TEST_P(VKDeviceModelTest, TwoCharacterKeysComeBeforeThreeCharacterOnes)
{
    EXPECT_EQ(VKAbstractDeviceBase::getModel(QString::fromLatin1(GetParam().firmwareVersion)), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(Keys, VKDeviceModelTest,
                         testing::Values(ModelRow{"KA7-1.6.15", DeviceModelKA7}, ModelRow{"KA5-2.0.0", DeviceModelKA5},
                                         ModelRow{"KB1-1.0.0", DeviceModelKB}, ModelRow{"VEX-1.0.0", DeviceModelVEX},
                                         ModelRow{"BLX-0.1.2", DeviceModelBL}, ModelRow{"KR", DeviceModelKR},
                                         ModelRow{"ZZ9-1.0.0", UnknownDeviceModel}, ModelRow{"K", UnknownDeviceModel},
                                         ModelRow{"", UnknownDeviceModel}));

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
