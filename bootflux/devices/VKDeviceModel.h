#pragma once

#include <QString>
#include <unordered_map>

// The device models, as the product code at the start of the firmware version
// text names them; 0 is a model not (yet) known.
enum VKDeviceModel
{
    UnknownDeviceModel = 0,
    DeviceModelKW = 1,
    DeviceModelKA7 = 2,
    DeviceModelKA5 = 5,
    DeviceModelKP = 6,
    DeviceModelKB = 7,
    DeviceModelX3 = 9,
    DeviceModelKR = 10,
    DeviceModelKF = 11,
    DeviceModelRM = 12,
    DeviceModelTN = 13,
    DeviceModelKH = 14,
    DeviceModelVEX = 17,
    DeviceModelBL = 23,
};

namespace VKDeviceModels {

// The model names of the tool's devices, and the text shown in their place
// when no device is connected.
extern const QString __modelNameKA7;
extern const QString __modelNameKB4;
extern const QString __modelNameKR6;
extern const QString __modelNameKF4;
extern const QString __modelNameKH9;
extern const QString __noDeviceConnected;

// The index of a model among the three that have one: an unknown model, KB,
// and the model value 8, which the model table no longer names.
extern const std::unordered_map<VKDeviceModel, quint16> __modelIndexes;

// The model whose key is the first two characters of the firmware version
// text or, when those are no key, its first three; UnknownDeviceModel else.
VKDeviceModel modelOfFirmwareVersion(const QString& firmwareVersion);

// Where a model keeps its identity registers.
struct IdentityAddresses
{
    quint16 serialNumber;
    quint16 productionYear;
    quint16 firmwareVersion;
};
IdentityAddresses identityAddresses(VKDeviceModel model);

// Whether a model's bootloader is entered with the maker's command rather
// than the STM32 system bootloader's.
bool entersMakerBootloader(VKDeviceModel model);

} // namespace VKDeviceModels
