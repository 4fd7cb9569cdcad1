#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace Gripper {

// The serial line of a Modbus RTU master as its transactions use it: bytes
// out, bytes in, and a clock of milliseconds.
class RtuLine
{
public:
    virtual ~RtuLine();

    virtual bool isOpen() const = 0;
    // Writes frame; false when it is not written within timeoutMs. An error
    // that the line reported before is forgotten.
    virtual bool send(const QByteArray& frame, int timeoutMs) = 0;
    // What has come since the last call.
    virtual QByteArray receive() = 0;
    // The same, and what the system holds for the line and the event loop has not yet read.
    virtual QByteArray receiveAll() = 0;
    virtual qint64 nowMs() const = 0;
};

} // namespace Gripper
