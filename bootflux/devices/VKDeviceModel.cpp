/*
 * Maps the product code at the start of a firmware version text to a device model, tells where a
 * model keeps its identity registers, and tells whether a model enters the maker's bootloader.
 * Each function only reads the constant tables kept in this file, so calls can come in any order.
 */
#include "VKDeviceModel.h"

#include "devicebase/DeviceRegisters.h"

#include <QHash>
#include <algorithm>
#include <array>

namespace VKDeviceModels {

const QString __modelNameKA7 = QStringLiteral("KA7");
const QString __modelNameKB4 = QStringLiteral("KB4");
const QString __modelNameKR6 = QStringLiteral("KR6");
const QString __modelNameKF4 = QStringLiteral("KF4");
const QString __modelNameKH9 = QStringLiteral("KH9");
const QString __noDeviceConnected = QStringLiteral("No Device Connected");

// The key 8 is cast from an integer because no enumerator has that value.
const std::unordered_map<VKDeviceModel, quint16> __modelIndexes = {
    {UnknownDeviceModel, 0}, {DeviceModelKB, 1}, {static_cast<VKDeviceModel>(8), 2}};

namespace {

// Keys are two or three characters long. "KA7" and "KA5" need three because "KA" alone is no key.
const QHash<QString, VKDeviceModel> modelsByKey = {
    {QStringLiteral("KW"), DeviceModelKW}, {QStringLiteral("KA7"), DeviceModelKA7},
    {QStringLiteral("KA5"), DeviceModelKA5}, {QStringLiteral("KP"), DeviceModelKP},
    {QStringLiteral("KB"), DeviceModelKB}, {QStringLiteral("X3"), DeviceModelX3},
    {QStringLiteral("KR"), DeviceModelKR}, {QStringLiteral("KF"), DeviceModelKF},
    {QStringLiteral("RM"), DeviceModelRM}, {QStringLiteral("TN"), DeviceModelTN},
    {QStringLiteral("KH"), DeviceModelKH}, {QStringLiteral("VEX"), DeviceModelVEX},
    {QStringLiteral("BL"), DeviceModelBL},
};

// Every model except VEX reads its identity from the Gripper register addresses.
constexpr IdentityAddresses sharedAddresses = {Gripper::DeviceRegister::serialNumber,
                                               Gripper::DeviceRegister::productionYear,
                                               Gripper::DeviceRegister::firmwareVersion};
// The one model with an identity block of its own.
constexpr IdentityAddresses vexAddresses = {0, 4, 32};

// Only these five models answer true in entersMakerBootloader.
constexpr std::array<VKDeviceModel, 5> makerBootloaderModels = {DeviceModelKR, DeviceModelKF, DeviceModelTN,
                                                                DeviceModelKH, DeviceModelBL};

} // namespace

VKDeviceModel modelOfFirmwareVersion(const QString& firmwareVersion)
{
    // Two characters are tried before three, so a matching two-letter key always wins. For
    // "KB4-1.2", left(2) gives "KB", which is DeviceModelKB. For "KA7-2.0", "KA" misses and
    // left(3) gives "KA7". A text shorter than the key length is looked up whole and so misses.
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
    // A linear search over the five entries.
    return std::find(makerBootloaderModels.cbegin(), makerBootloaderModels.cend(), model)
           != makerBootloaderModels.cend();
}

} // namespace VKDeviceModels
