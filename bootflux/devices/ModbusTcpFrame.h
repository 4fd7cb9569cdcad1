#pragma once

#include <QByteArray>
#include <QModbusDataUnit>
#include <QModbusPdu>
#include <QtGlobal>

// Modbus TCP frames built and checked without a socket: the MBAP header (the
// transaction id, protocol id 0, the length of what follows it and the unit
// id), then the PDU; words high byte first.
namespace ModbusTcpFrame {

constexpr int headerSize = 7;

struct Header
{
    quint16 transactionId;
    quint16 protocolId;
    // The bytes after the length field: the unit id and the PDU.
    quint16 length;
    quint8 unitId;
};

// The request of a read of the unit's registers or bits, of a write of
// holding registers (one value: Write Single Register), or of both at once;
// an invalid request for any other register type.
QModbusRequest readRequest(const QModbusDataUnit& read);
QModbusRequest writeRequest(const QModbusDataUnit& write);
QModbusRequest readWriteRequest(const QModbusDataUnit& read, const QModbusDataUnit& write);

QByteArray adu(quint16 transactionId, quint8 unitId, const QModbusRequest& request);

// The header at the front of the bytes, which hold at least headerSize.
Header headerOf(const QByteArray& bytes);
// Whether a header can begin an answer: protocol id 0 and a length that holds
// a unit id and a function code and fits an ADU of 260 bytes. Bytes that
// fail it are not in step with the answers.
bool isPlausible(const Header& header);
int aduSize(const Header& header);
// The PDU of a whole ADU.
QModbusResponse responseOf(const QByteArray& adu);

// Whether the response answers the request: its function code, as an
// exception or with the byte count or echo that the request asks for.
bool answers(const QModbusResponse& response, const QModbusRequest& request);
// The values of a checked answer to a read, in the asked unit.
QModbusDataUnit resultOf(const QModbusResponse& response, const QModbusDataUnit& asked);

} // namespace ModbusTcpFrame
