#pragma once

#include <QByteArray>
#include <QVector>

// Modbus RTU frames of the two functions the grippers speak, built and checked
// without a port: register words high byte first, the CRC low byte first.
namespace Gripper::ModbusRtuFrame {

constexpr quint8 readHoldingRegisters = 0x03;
constexpr quint8 writeMultipleRegisters = 0x10;
constexpr int writeReplyLength = 8;
// Set in the function code of an exception reply: slave id, function code,
// exception code and CRC.
constexpr quint8 exceptionFlag = 0x80;
constexpr int exceptionReplyLength = 5;
// The slave id of a request that every slave carries out and none answers.
constexpr quint8 broadcastId = 0;

// What came for a request: its reply; nothing yet that is its reply; or a
// frame of its reply's head and length with a bad CRC.
enum class ReplyCheck
{
    Valid,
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
// Whether request goes to the broadcast id.
bool isBroadcast(const QByteArray& request);
// The first register and the count of registers that a request reads or writes.
quint16 addressOf(const QByteArray& request);
quint16 registersOf(const QByteArray& request);

// What a reply to request begins with: slave id and function code, then the
// byte count of a read, or the address and count that a write echoes. A reply
// to another request begins otherwise, unless that request read as many
// registers of the same slave, or wrote as many at the same address.
QByteArray replyHead(const QByteArray& request);

// The length of the reply frame that bytes begin with, told by its head: 5 +
// the byte count of a read, 8 for a write, 5 for an exception reply to either;
// -1 while too few bytes have come to tell, 0 when they begin no reply of the
// two functions.
int replyFrameLength(const QByteArray& bytes);
// The head of a reply frame that is no exception reply, as replyHead gives it
// for the frame's request.
QByteArray headOfReply(const QByteArray& frame);
// Whether bytes begin an exception reply, and the function code of the request
// that a reply, exception or not, answers.
bool isException(const QByteArray& bytes);
quint8 functionAnswered(const QByteArray& bytes);

// The register values of a checked read reply.
QVector<quint16> readReplyValues(const QByteArray& reply, quint16 count);

} // namespace Gripper::ModbusRtuFrame
