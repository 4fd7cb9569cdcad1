#include "VKDeviceModel.h"

#include "devicebase/DeviceRegisters.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace VKDeviceModels {

namespace {

const QHash<QString, VKDeviceModel> modelsByKey = {
    {QStringLiteral("KW"), DeviceModelKW}, {QStringLiteral("KA7"), DeviceModelKA7},
    {QStringLiteral("KA5"), DeviceModelKA5}, {QStringLiteral("KP"), DeviceModelKP},
    {QStringLiteral("KB"), DeviceModelKB}, {QStringLiteral("X3"), DeviceModelX3},
    {QStringLiteral("KR"), DeviceModelKR}, {QStringLiteral("KF"), DeviceModelKF},
    {QStringLiteral("RM"), DeviceModelRM}, {QStringLiteral("TN"), DeviceModelTN},
    {QStringLiteral("KH"), DeviceModelKH}, {QStringLiteral("VEX"), DeviceModelVEX},
    {QStringLiteral("BL"), DeviceModelBL},
};

constexpr IdentityAddresses sharedAddresses = {Gripper::DeviceRegister::serialNumber,
                                               Gripper::DeviceRegister::productionYear,
                                               Gripper::DeviceRegister::firmwareVersion};
// The one model with an identity block of its own.
constexpr IdentityAddresses vexAddresses = {0, 4, 32};

constexpr std::array<VKDeviceModel, 5> makerBootloaderModels = {DeviceModelKR, DeviceModelKF, DeviceModelTN,
                                                                DeviceModelKH, DeviceModelBL};

} // namespace

VKDeviceModel modelOfFirmwareVersion(const QString& firmwareVersion)
{
    for (int keyLength : {2, 3}) {
        const auto found = modelsByKey.constFind(firmwareVersion.left(keyLength));
        if (found != modelsByKey.constEnd())
            return found.value();
    }
    return UnknownDeviceModel;
}

IdentityAddresses identityAddresses(VKDeviceModel model)
{
    return model == DeviceModelVEX ? vexAddresses : sharedAddresses;
}

bool entersMakerBootloader(VKDeviceModel model)
{
    return std::find(makerBootloaderModels.cbegin(), makerBootloaderModels.cend(), model)
           != makerBootloaderModels.cend();
}

} // namespace VKDeviceModels
