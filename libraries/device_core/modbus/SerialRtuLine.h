#pragma once

#include "RtuLine.h"

#include <QElapsedTimer>
#include <QSerialPort>

namespace Gripper {

// The line of a Modbus RTU master on a serial port.
class SerialRtuLine : public RtuLine
{
public:
    explicit SerialRtuLine(QSerialPort& port);

    bool isOpen() const override;
    bool send(const QByteArray& frame, int timeoutMs) override;
    QByteArray receive() override;
    QByteArray receiveAll() override;
    qint64 nowMs() const override;

private:
    QSerialPort& port;
    QElapsedTimer clock;
};

} // namespace Gripper
