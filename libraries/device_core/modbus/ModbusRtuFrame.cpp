/*
 * Builds read and write requests and reads the heads, lengths and values of replies, all by byte
 * position within the frame. replyFrameLength sizes a reply from its first bytes, so a frame can
 * be cut out of a byte stream before verifyCRC checks it.
 */
#include "ModbusRtuFrame.h"

#include "kbx/Crc16Modbus.h"

namespace Gripper::ModbusRtuFrame {

namespace {

constexpr int crcLength = 2;
constexpr int readReplyHeaderLength = 3;
// A write reply's first six bytes are the slave id, function, address and count, as in its
// request.
constexpr int writeEchoLength = 6;

void appendWord(QByteArray& frame, quint16 word)
{
    frame.append(static_cast<char>(word >> 8));
    frame.append(static_cast<char>(word & 0xFF));
}

quint16 crcOf(const QByteArray& frame, int length)
{
    return kbx::computeCrc16Modbus(frame.constData(), static_cast<unsigned int>(length));
}

quint8 byteAt(const QByteArray& frame, int index)
{
    return static_cast<quint8>(frame.at(index));
}

quint16 wordAt(const QByteArray& frame, int index)
{
    // The high byte comes first: bytes 0x12 and 0x34 give 0x1234.
    return static_cast<quint16>(byteAt(frame, index) << 8 | byteAt(frame, index + 1));
}

QByteArray header(quint8 slaveId, quint8 function, quint16 address, quint16 count)
{
    QByteArray frame;
    frame.append(static_cast<char>(slaveId));
    frame.append(static_cast<char>(function));
    appendWord(frame, address);
    appendWord(frame, count);
    return frame;
}

} // namespace

QByteArray readRequest(quint8 slaveId, quint16 address, quint16 count)
{
    QByteArray frame = header(slaveId, readHoldingRegisters, address, count);
    addCRC(frame);
    return frame;
}

QByteArray writeRequest(quint8 slaveId, quint16 address, const QVector<quint16>& values)
{
    const auto count = static_cast<quint16>(values.size());
    QByteArray frame = header(slaveId, writeMultipleRegisters, address, count);
    // The count is two bytes per value, kept to one byte: 130 values give 260 & 0xFF = 4.
    frame.append(static_cast<char>((2 * count) & 0xFF));
    for (quint16 value : values)
        appendWord(frame, value);
    addCRC(frame);
    return frame;
}

void addCRC(QByteArray& frame)
{
    const quint16 crc = crcOf(frame, frame.size());
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
}

bool verifyCRC(const QByteArray& frame)
{
    // Anything shorter than a CRC is no frame.
    if (frame.size() < crcLength)
        return false;
    const int dataLength = frame.size() - crcLength;
    const quint16 crc = crcOf(frame, dataLength);
    // The stored CRC is low byte first, as addCRC appends it.
    return byteAt(frame, dataLength) == (crc & 0xFF) && byteAt(frame, dataLength + 1) == (crc >> 8);
}

int readReplyLength(quint16 count)
{
    // For example, two registers give 3 + 4 + 2 = 9 bytes.
    return readReplyHeaderLength + 2 * count + crcLength;
}

bool isBroadcast(const QByteArray& request)
{
    return byteAt(request, 0) == broadcastId;
}

quint16 addressOf(const QByteArray& request)
{
    return wordAt(request, 2);
}

quint16 registersOf(const QByteArray& request)
{
    return wordAt(request, 4);
}

QByteArray replyHead(const QByteArray& request)
{
    if (byteAt(request, 1) == writeMultipleRegisters)
        return request.left(writeEchoLength);
    QByteArray head = request.left(2);
    // A read reply carries the byte count in its place: ten registers give 20.
    head.append(static_cast<char>((2 * registersOf(request)) & 0xFF));
    return head;
}

int replyFrameLength(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return -1;
    switch (byteAt(bytes, 1)) {
    case exceptionFlag | readHoldingRegisters:
    case exceptionFlag | writeMultipleRegisters:
        return exceptionReplyLength;
    case writeMultipleRegisters:
        return writeReplyLength;
    case readHoldingRegisters:
        // A read reply's length needs its third byte, the byte count: a count of 20 gives 3 + 20 +
        // 2 = 25.
        return bytes.size() < readReplyHeaderLength ? -1 : readReplyHeaderLength + byteAt(bytes, 2) + crcLength;
    default:
        return 0;
    }
}

QByteArray headOfReply(const QByteArray& frame)
{
    return frame.left(byteAt(frame, 1) == writeMultipleRegisters ? writeEchoLength : readReplyHeaderLength);
}

bool isException(const QByteArray& bytes)
{
    return bytes.size() >= 2 && (byteAt(bytes, 1) & exceptionFlag) != 0;
}

quint8 functionAnswered(const QByteArray& bytes)
{
    // Clears the exception flag: 0x83 gives 0x03.
    return byteAt(bytes, 1) & ~exceptionFlag;
}

QVector<quint16> readReplyValues(const QByteArray& reply, quint16 count)
{
    QVector<quint16> values;
    values.reserve(count);
    // reply must hold at least readReplyLength(count) bytes; ModbusRtuExchange::read checks that
    // before it calls here.
    for (int i = 0; i < count; ++i)
        values.append(wordAt(reply, readReplyHeaderLength + 2 * i));
    return values;
}

} // namespace Gripper::ModbusRtuFrame
