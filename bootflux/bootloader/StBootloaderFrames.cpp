#include "StBootloaderFrames.h"

#include <array>
#include <utility>

namespace StBootloaderFrames {

namespace {

constexpr char extendedEraseCode = 0x44;
// The bootloader writes whole 32-bit words: a Write Memory byte count is a
// multiple of 4, and the bytes beyond the data are those of erased flash.
constexpr int writeGranularity = 4;
constexpr char erasedByte = '\xFF';

// Positions of a Get reply that must hold these bytes: version 3.1, then Get,
// Get ID, Read Memory, Go and Write Memory (position 4, Get Version, is not
// looked at); position 9 holds Erase (0x43) or Extended Erase (0x44).
constexpr std::array<std::pair<int, char>, 6> expectedGetBytes = {
    {{2, 0x31}, {3, 0x00}, {5, 0x02}, {6, 0x11}, {7, 0x21}, {8, 0x31}}};
constexpr int eraseCodePosition = 9;

void appendBigEndian16(QByteArray& frame, quint16 value)
{
    frame.append(static_cast<char>(value >> 8));
    frame.append(static_cast<char>(value & 0xFF));
}

QByteArray withChecksum(QByteArray frame)
{
    frame.append(checksum(frame));
    return frame;
}

} // namespace

char checksum(const QByteArray& bytes)
{
    char result = 0;
    for (char byte : bytes)
        result = static_cast<char>(result ^ byte);
    return result;
}

QByteArray addressFrame(quint32 address)
{
    QByteArray frame;
    appendBigEndian16(frame, static_cast<quint16>(address >> 16));
    appendBigEndian16(frame, static_cast<quint16>(address & 0xFFFF));
    return withChecksum(frame);
}

QByteArray eraseFrame(quint8 first, quint8 count)
{
    QByteArray frame(1, static_cast<char>(count - 1));
    for (int sector = first; sector < first + count; ++sector)
        frame.append(static_cast<char>(sector));
    return withChecksum(frame);
}

QByteArray extendedEraseFrame(quint16 first, quint16 count)
{
    QByteArray frame;
    appendBigEndian16(frame, static_cast<quint16>(count - 1));
    for (int sector = first; sector < first + count; ++sector)
        appendBigEndian16(frame, static_cast<quint16>(sector));
    return withChecksum(frame);
}

QByteArray writeDataFrame(const QByteArray& data, int n)
{
    const int padded = (n + writeGranularity - 1) / writeGranularity * writeGranularity;
    const QByteArray bytes = data.left(n) + QByteArray(padded - n, erasedByte);
    return withChecksum(static_cast<char>(padded - 1) + bytes);
}

QByteArray readCountFrame(int n)
{
    const char count = static_cast<char>(n - 1);
    return QByteArray(1, count) + static_cast<char>(count ^ 0xFF);
}

bool isAcknowledge(char reply)
{
    return reply == acknowledge;
}

bool isWriteAcknowledge(char reply)
{
    const auto byte = static_cast<quint8>(reply);
    return byte == 0x79 || (byte & 0xBF) == 0xB9;
}

bool isExpectedGetReply(const QByteArray& reply)
{
    if (reply.size() < getReplySize)
        return false;
    for (const auto& [position, value] : expectedGetBytes) {
        if (reply.at(position) != value)
            return false;
    }
    const char erase = reply.at(eraseCodePosition);
    return erase == 0x43 || erase == extendedEraseCode;
}

bool offersExtendedErase(const QByteArray& reply)
{
    return reply.size() > eraseCodePosition && reply.at(eraseCodePosition) == extendedEraseCode;
}

quint16 productIdOf(const QByteArray& getIdReply)
{
    if (getIdReply.size() < 4)
        return 0;
    return static_cast<quint16>(static_cast<quint8>(getIdReply.at(2)) << 8 | static_cast<quint8>(getIdReply.at(3)));
}

} // namespace StBootloaderFrames
