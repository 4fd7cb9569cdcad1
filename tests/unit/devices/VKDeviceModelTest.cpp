/*
 * Checks how VKAbstractDeviceBase turns a firmware version string into a VKDeviceModel, which
 * register addresses each model reads its identity from, and how the VKDeviceModels name constants
 * and index table line up with the models. Each table-driven test puts the input of a failing row
 * into the failure message.
 */
#include "devices/VKAbstractDeviceBase.h"

#include <gtest/gtest.h>

namespace {

// The model follows from the leading characters of the version string: "KA7-…" and "KA5-…" keep
// their third character, while "KB1-…" and "BLX-…" fall back to two. "KR" alone is enough, but
// "K", "" and an unknown prefix such as "ZZ9" give UnknownDeviceModel.
TEST(VKDeviceModelTest, TwoCharacterKeysComeBeforeThreeCharacterOnes)
{
    const std::pair<const char*, VKDeviceModel> rows[] = {
        {"KA7-1.6.15", DeviceModelKA7}, {"KA5-2.0.0", DeviceModelKA5},     {"KB1-1.0.0", DeviceModelKB},
        {"VEX-1.0.0", DeviceModelVEX},  {"BLX-0.1.2", DeviceModelBL},      {"KR", DeviceModelKR},
        {"ZZ9-1.0.0", UnknownDeviceModel}, {"K", UnknownDeviceModel}, {"", UnknownDeviceModel}};
    for (const auto& [firmwareVersion, model] : rows)
        EXPECT_EQ(VKAbstractDeviceBase::getModel(QString::fromLatin1(firmwareVersion)), model) << firmwareVersion;
}

// VEX reads its serial number, production year and firmware from 0, 4 and 32; every other model
// tried here, UnknownDeviceModel included, uses 510, 514 and 500.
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

// Feeding each name constant back through modelOfFirmwareVersion must yield its own model, so
// every name has to begin with its model's key; the no-device text maps to UnknownDeviceModel.
TEST(VKDeviceModelNameTest, EachModelNameIsTheKeyOfItsModel)
{
    using namespace VKDeviceModels;
    const std::pair<QString, VKDeviceModel> rows[] = {
        {__modelNameKA7, DeviceModelKA7}, {__modelNameKB4, DeviceModelKB}, {__modelNameKR6, DeviceModelKR},
        {__modelNameKF4, DeviceModelKF},  {__modelNameKH9, DeviceModelKH}, {__noDeviceConnected, UnknownDeviceModel}};
    for (const auto& [name, model] : rows)
        EXPECT_EQ(modelOfFirmwareVersion(name), model) << name.toStdString();
    EXPECT_EQ(__noDeviceConnected, QStringLiteral("No Device Connected"));
}

// The map must equal exactly these three pairs, so an index added for any other model fails this
// test.
TEST(VKDeviceModelNameTest, ThreeModelsHaveAnIndex)
{
    const std::unordered_map<VKDeviceModel, quint16> expected = {
        {UnknownDeviceModel, 0}, {DeviceModelKB, 1}, {static_cast<VKDeviceModel>(8), 2}};
    EXPECT_EQ(VKDeviceModels::__modelIndexes, expected);
    EXPECT_EQ(VKDeviceModels::__modelIndexes.at(VKDeviceModels::modelOfFirmwareVersion(VKDeviceModels::__modelNameKB4)), 1);
}

} // namespace
