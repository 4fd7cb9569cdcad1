#pragma once

#include <QByteArray>
#include <QVector>

// Modbus RTU frames of the two functions the grippers speak, built and checked
// without a port: register words high byte first, the CRC low byte first.
namespace Gripper::ModbusRtuFrame {

constexpr quint8 readHoldingRegisters = 0x03;
constexpr quint8 writeMultipleRegisters = 0x10;
constexpr int writeReplyLength = 8;

enum class ReplyCheck
{
    Valid,
    // Too short, or another slave id or function code: no reply to this request.
    NotAReply,
    BadCrc,
};

QByteArray readRequest(quint8 slaveId, quint16 address, quint16 count);
// The byte-count byte wraps for more than 127 values, as the wire format allows no more.
QByteArray writeRequest(quint8 slaveId, quint16 address, const QVector<quint16>& values);

// Appends the CRC-16/MODBUS of the whole frame.
void addCRC(QByteArray& frame);
// Checks the last two bytes against the CRC of the bytes before them.
bool verifyCRC(const QByteArray& frame);

int readReplyLength(quint16 count);

// Checks the first expectedLength bytes of a reply; bytes beyond are ignored.
ReplyCheck checkReply(const QByteArray& reply, quint8 slaveId, quint8 function, int expectedLength);
// The register values of a checked read reply.
QVector<quint16> readReplyValues(const QByteArray& reply, quint16 count);

} // namespace Gripper::ModbusRtuFrame
