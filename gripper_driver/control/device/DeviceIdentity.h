#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Texts of a device's identity registers and the bootloader's sync answer.
namespace Gripper::DeviceIdentity {

// "KA7-1.6.15" from the three firmware version registers.
QString firmwareVersionText(const QVector<quint16>& registers);
// "GRP-0042" from the four serial number registers.
QString serialNumberText(const QVector<quint16>& registers);
// The number part of a serial number: 42 is written 0042, 7 is 007, 100 is 0100.
QString serialNumberDigits(qint64 number);
// Registers 510-513 of the production write; the prefix is cut or padded with NULs to four characters.
QVector<quint16> serialNumberRegisters(const QString& prefix, unsigned int number);

// A sync byte is answered by exactly one acknowledge or not-acknowledge byte.
bool isBootloaderAnswer(const QByteArray& answer);
constexpr char bootloaderSync = 0x7F;

} // namespace Gripper::DeviceIdentity
