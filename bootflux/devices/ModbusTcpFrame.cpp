/*
 * Builds and checks Modbus TCP frames as plain bytes for the client. readRequest, writeRequest and
 * readWriteRequest turn data units into request PDUs, and adu wraps one in the MBAP header.
 * headerOf, isPlausible and aduSize let a reader cut answers out of a byte stream. responseOf,
 * answers and resultOf turn a matching answer back into values in the asked unit. No state is kept
 * between calls.
 */
#include "ModbusTcpFrame.h"

#include <QDataStream>
#include <QVector>
#include <QtEndian>

namespace ModbusTcpFrame {

namespace {

// The length field counts the unit id and the PDU; an ADU holds 260 bytes at most.
constexpr int lengthFieldEnd = 6;
// Unit id plus function code: the least any answer's length field can count.
constexpr quint16 minimumLength = 2;
// The largest length that keeps an ADU within 260 bytes: 6 bytes up to the length field plus 254.
constexpr quint16 maximumLength = 254;
constexpr int bitsPerByte = 8;

quint16 wordAt(const QByteArray& bytes, int index)
{
    // Reads the big-endian word at index; the caller must make sure two bytes are there.
    return qFromBigEndian<quint16>(bytes.constData() + index);
}

bool readsBits(QModbusPdu::FunctionCode code)
{
    return code == QModbusPdu::ReadCoils || code == QModbusPdu::ReadDiscreteInputs;
}

bool readsValues(QModbusPdu::FunctionCode code)
{
    // ReadWriteMultipleRegisters answers like a register read, so it counts here.
    return readsBits(code) || code == QModbusPdu::ReadHoldingRegisters || code == QModbusPdu::ReadInputRegisters
           || code == QModbusPdu::ReadWriteMultipleRegisters;
}

// The byte count of an answer to a read: the quantity asked for stands after the start address.
int readByteCount(const QModbusRequest& request)
{
    // Offset 2 of the request data holds the read quantity, also for ReadWriteMultipleRegisters,
    // whose data starts with the read address and quantity. Example: 10 coils need (10 + 7) / 8 =
    // 2 bytes, and 3 registers need 6.
    const int quantity = wordAt(request.data(), 2);
    return readsBits(request.functionCode()) ? (quantity + bitsPerByte - 1) / bitsPerByte : 2 * quantity;
}

quint16 valueAt(const QByteArray& values, int index, bool bits)
{
    // Bits are packed lowest bit first, so index 10 is bit 2 of byte 1.
    if (bits)
        return (static_cast<quint8>(values.at(index / bitsPerByte)) >> (index % bitsPerByte)) & 1;
    return wordAt(values, 2 * index);
}

QModbusPdu::FunctionCode readCodeOf(QModbusDataUnit::RegisterType type)
{
    switch (type) {
    case QModbusDataUnit::Coils:
        return QModbusPdu::ReadCoils;
    case QModbusDataUnit::DiscreteInputs:
        return QModbusPdu::ReadDiscreteInputs;
    case QModbusDataUnit::InputRegisters:
        return QModbusPdu::ReadInputRegisters;
    case QModbusDataUnit::HoldingRegisters:
        return QModbusPdu::ReadHoldingRegisters;
    // Any other type gives an invalid code, so the request is invalid and send refuses it with
    // ProtocolError.
    default:
        return QModbusPdu::Invalid;
    }
}

bool isHoldingWrite(const QModbusDataUnit& write)
{
    // A write of no values makes no request.
    return write.registerType() == QModbusDataUnit::HoldingRegisters && write.valueCount() > 0;
}

} // namespace

QModbusRequest readRequest(const QModbusDataUnit& read)
{
    return QModbusRequest(readCodeOf(read.registerType()), static_cast<quint16>(read.startAddress()),
                          static_cast<quint16>(read.valueCount()));
}

QModbusRequest writeRequest(const QModbusDataUnit& write)
{
    if (!isHoldingWrite(write))
        return {};
    const auto address = static_cast<quint16>(write.startAddress());
    // One value uses Write Single Register, whose data is just the address and the value.
    if (write.valueCount() == 1)
        return QModbusRequest(QModbusPdu::WriteSingleRegister, address, write.value(0));
    const auto count = static_cast<quint16>(write.valueCount());
    // The byte count is 2 per register: 3 values give count 3 and byte count 6.
    return QModbusRequest(QModbusPdu::WriteMultipleRegisters, address, count, static_cast<quint8>(2 * count),
                          write.values());
}

QModbusRequest readWriteRequest(const QModbusDataUnit& read, const QModbusDataUnit& write)
{
    // Both units must be holding registers, and the write needs at least one value.
    if (read.registerType() != QModbusDataUnit::HoldingRegisters || !isHoldingWrite(write))
        return {};
    const auto count = static_cast<quint16>(write.valueCount());
    return QModbusRequest(QModbusPdu::ReadWriteMultipleRegisters, static_cast<quint16>(read.startAddress()),
                          static_cast<quint16>(read.valueCount()), static_cast<quint16>(write.startAddress()), count,
                          static_cast<quint8>(2 * count), write.values());
}

QByteArray adu(quint16 transactionId, quint8 unitId, const QModbusRequest& request)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default. The length counts unit id, function code and data:
    // a read of 2 registers (4 data bytes) gives length 6 and a 12-byte ADU.
    stream << transactionId << quint16(0) << static_cast<quint16>(minimumLength + request.dataSize()) << unitId
           << static_cast<quint8>(request.functionCode());
    // Written raw because streaming a QByteArray would put its own length prefix in front.
    stream.writeRawData(request.data().constData(), request.dataSize());
    return bytes;
}

Header headerOf(const QByteArray& bytes)
{
    // Zero-initialised; the caller guarantees at least headerSize bytes.
    Header header{};
    QDataStream(bytes) >> header.transactionId >> header.protocolId >> header.length >> header.unitId;
    return header;
}

bool isPlausible(const Header& header)
{
    return header.protocolId == 0 && header.length >= minimumLength && header.length <= maximumLength;
}

int aduSize(const Header& header)
{
    // The 6 bytes up to and including the length field, plus what that field counts: length 7
    // gives 13.
    return lengthFieldEnd + header.length;
}

QModbusResponse responseOf(const QByteArray& adu)
{
    // Byte 7, just after the unit id, is the function code; the bytes after it are the PDU data.
    const auto code = static_cast<QModbusPdu::FunctionCode>(static_cast<quint8>(adu.at(headerSize)));
    return QModbusResponse(code, adu.mid(headerSize + 1));
}

bool answers(const QModbusResponse& response, const QModbusRequest& request)
{
    const QModbusPdu::FunctionCode code = request.functionCode();
    const QByteArray data = response.data();
    if (response.functionCode() != code)
        return false;
    if (response.isException())
        return data.size() == 1;
    if (readsValues(code)) {
        const int byteCount = readByteCount(request);
        // The data must be the byte count followed by exactly that many bytes: 3 registers mean 7
        // bytes, starting with 6.
        return data.size() == 1 + byteCount && static_cast<quint8>(data.at(0)) == byteCount;
    }
    // Write Single Register echoes the request; Write Multiple Registers its address and count.
    if (code == QModbusPdu::WriteSingleRegister)
        return data == request.data();
    return code == QModbusPdu::WriteMultipleRegisters && data == request.data().left(4);
}

QModbusDataUnit resultOf(const QModbusResponse& response, const QModbusDataUnit& asked)
{
    // A write answer has no values to take, so the asked unit comes back as it is.
    if (!readsValues(response.functionCode()))
        return asked;
    // Skips the byte count. The client calls this only after answers() has checked the length, so
    // valueAt stays in range.
    const QByteArray values = response.data().mid(1);
    const bool bits = readsBits(response.functionCode());
    QModbusDataUnit result = asked;
    for (int index = 0; index < static_cast<int>(asked.valueCount()); ++index)
        result.setValue(index, valueAt(values, index, bits));
    return result;
}

} // namespace ModbusTcpFrame
