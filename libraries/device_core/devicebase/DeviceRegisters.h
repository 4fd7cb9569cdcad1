#pragma once

#include <QtGlobal>

// Identity and command registers shared by every product (holding registers).
namespace Gripper::DeviceRegister {

// Command register and the words written to it.
constexpr quint16 command = 400;
constexpr quint16 restartFirmware = 0x5600;
constexpr quint16 jumpToMakerBootloader = 0x3500;
constexpr quint16 jumpToStBootloader = 0x2A00;

// Takes commitProduction after a new serial number and production year were written.
constexpr quint16 productionCommit = 401;
constexpr quint16 commitProduction = 0x4900;

// Three product-code characters, then major, minor and patch numbers, one byte each.
constexpr quint16 firmwareVersion = 500;
constexpr quint16 firmwareVersionCount = 3;
// Three prefix characters (the fourth byte unused), then the number, low word first.
constexpr quint16 serialNumber = 510;
constexpr quint16 serialNumberCount = 4;
constexpr quint16 productionYear = 514;
constexpr quint16 modelNumber = 650;

// Cache values that mean "not read yet".
constexpr quint16 unknownProductionYear = 0;
constexpr quint16 unknownModelNumber = 2000;

} // namespace Gripper::DeviceRegister
