#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Texts of a device's identity registers and the bootloader's sync answer.
namespace Gripper::DeviceIdentity {

// The first count characters of registers, high byte first, each byte a
// Latin-1 code (a zero byte is a NUL character).
QString registerCharacters(const QVector<quint16>& registers, int count);

// "KA7-1.6.15" from the three firmware version registers.
QString firmwareVersionText(const QVector<quint16>& registers);
// "GRP-0042" from the four serial number registers.
QString serialNumberText(const QVector<quint16>& registers);
// The number part of a serial number: 42 is written 0042, 7 is 007, 100 is 0100.
QString serialNumberDigits(qint64 number);
// Registers 510-513 of the production write; the prefix is cut or padded with NULs to four characters.
QVector<quint16> serialNumberRegisters(const QString& prefix, unsigned int number);
// The prefix of a production write as its serial number text shows it: cut to
// four characters, without NULs.
QString writtenPrefix(const QString& prefix);

constexpr char bootloaderSync = 0x7F;
// A sync byte is answered by exactly one acknowledge or not-acknowledge byte.
bool isBootloaderAnswer(const QByteArray& answer);
// The laxer rule of the firmware tool: an answer that begins with either byte.
bool beginsWithBootloaderAnswer(const QByteArray& answer);

} // namespace Gripper::DeviceIdentity
