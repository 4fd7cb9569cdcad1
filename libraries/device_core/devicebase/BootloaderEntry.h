#pragma once

#include "modbus/ModbusTransport.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <functional>

// How a device is brought into its serial bootloader and found there.
namespace Gripper::BootloaderEntry {

using AnswerRule = bool (*)(const QByteArray& answer);

// Opens an own port on portName at baudRate (8N1) and sends the sync byte up
// to tries + 1 times, waiting up to 50 ms for it to be written and 50 ms for an
// answer; true once an answer passes isAnswer. False when the port does not
// open. The caller's transport must have released the port.
bool detect(const QString& portName, QSerialPort::BaudRate baudRate, unsigned int tries, AnswerRule isAnswer);

// The manual reset, for a device that must be power-cycled by hand: opens the
// transport at 115200 baud and, every 100 ms while the window timer (started
// single-shot with windowMs) runs, reopens it when needed and tries
// sendCommand, until that succeeds. Closes the transport at the end; true when
// the command was taken. Stopping the timer ends the reset at its next pass.
bool resetWithinWindow(ModbusTransport& transport, QTimer& window, unsigned int windowMs,
                       const std::function<bool()>& sendCommand);

} // namespace Gripper::BootloaderEntry
