#pragma once

#include "modbus/ModbusRtuFrame.h"

#include <QByteArray>

// Modbus RTU frames that the tests of frames, replies and their book share.
namespace ModbusTestFrames {

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

inline QByteArray withCrc(const char* text)
{
    QByteArray frame = hex(text);
    Gripper::ModbusRtuFrame::addCRC(frame);
    return frame;
}

// As pymodbus's RTU framer builds them: a read of three registers at 2000
// and a write of three at 1000 by slave 9, and their replies.
inline const QByteArray readRequest = Gripper::ModbusRtuFrame::readRequest(9, 2000, 3);
inline const QByteArray writeRequest = Gripper::ModbusRtuFrame::writeRequest(9, 1000, {0, 0, 0});
inline const QByteArray readReply = hex("090306310000c81e050ac9");
inline const QByteArray writeReply = hex("091003e800030130");

// Reads of two registers of slave 9 at 510 and at 600, which share the head
// of their replies; of one register at 514 and a write at 1000, which have
// others; a read of slave 2; and replies to them.
inline const QByteArray readAt510 = Gripper::ModbusRtuFrame::readRequest(9, 510, 2);
inline const QByteArray readAt600 = Gripper::ModbusRtuFrame::readRequest(9, 600, 2);
inline const QByteArray readAt514 = Gripper::ModbusRtuFrame::readRequest(9, 514, 1);
inline const QByteArray writeAt1000 = Gripper::ModbusRtuFrame::writeRequest(9, 1000, {0});
inline const QByteArray readOfSlave2 = Gripper::ModbusRtuFrame::readRequest(2, 600, 2);
inline const QByteArray twoRegistersReply = withCrc("09030453494d00");
inline const QByteArray oneRegisterReply = withCrc("09030207e8");
inline const QByteArray writeEcho = withCrc("091003e80001");
inline const QByteArray slave2Reply = withCrc("0203040000002a");

} // namespace ModbusTestFrames
