#pragma once

#include "modbus/ModbusRtuFrame.h"

#include <QByteArray>

// The requests that the late-reply tests send: reads of two registers of
// slave 9 at 510 and at 600, which share the head of their replies, each with
// the same deadline.
namespace LateReplyRequests {

inline constexpr int deadlineMs = 120;
inline const QByteArray readAt510 = Gripper::ModbusRtuFrame::readRequest(9, 510, 2);
inline const QByteArray readAt600 = Gripper::ModbusRtuFrame::readRequest(9, 600, 2);

} // namespace LateReplyRequests
