#pragma once

#include <QByteArray>
#include <QtGlobal>

// The frames of the STM32 bootloader's USART protocol and the checks of its
// replies, as plain functions over bytes: the client only moves them.
namespace StBootloaderFrames {

constexpr char acknowledge = 0x79;
constexpr char notAcknowledge = 0x1F;
// A Get reply: acknowledge, count, version, the command codes, acknowledge.
constexpr int getReplySize = 15;
// A Get ID reply: acknowledge, count, the product id high byte first, acknowledge.
constexpr int getIdReplySize = 5;

// XOR of all bytes: the checksum that ends a frame.
char checksum(const QByteArray& bytes);
// The address, most significant byte first, and its checksum.
QByteArray addressFrame(quint32 address);
// Erase: (count - 1) and the sector numbers as one byte each, then the checksum.
QByteArray eraseFrame(quint8 first, quint8 count);
// Extended Erase: the same with two bytes, most significant first, for each number.
QByteArray extendedEraseFrame(quint16 first, quint16 count);
// Write Memory: the first n bytes of data padded with 0xFF to a multiple of 4
// bytes, preceded by their count less one and followed by the checksum.
QByteArray writeDataFrame(const QByteArray& data, int n);
// Read Memory: (n - 1) and its complement.
QByteArray readCountFrame(int n);

bool isAcknowledge(char reply);
// Write Memory also takes 0xB9 and 0xF9 for an acknowledgement.
bool isWriteAcknowledge(char reply);
// Whether a Get reply names version 3.1 and the commands the client uses.
bool isExpectedGetReply(const QByteArray& reply);
// Whether the Get reply offers Extended Erase in place of Erase.
bool offersExtendedErase(const QByteArray& reply);
quint16 productIdOf(const QByteArray& getIdReply);

} // namespace StBootloaderFrames
