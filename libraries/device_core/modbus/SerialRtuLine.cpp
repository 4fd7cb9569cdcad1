#include "SerialRtuLine.h"

namespace Gripper {

SerialRtuLine::SerialRtuLine(QSerialPort& port) : port(port)
{
    clock.start();
}

bool SerialRtuLine::isOpen() const
{
    return port.isOpen();
}

bool SerialRtuLine::send(const QByteArray& frame, int timeoutMs)
{
    // An error that the port reported before this request must not end the wait for its reply.
    port.clearError();
    port.write(frame);
    return port.waitForBytesWritten(timeoutMs);
}

QByteArray SerialRtuLine::receive()
{
    return port.isOpen() ? port.readAll() : QByteArray();
}

QByteArray SerialRtuLine::receiveAll()
{
    if (!port.isOpen())
        return {};
    port.waitForReadyRead(0);
    return port.readAll();
}

qint64 SerialRtuLine::nowMs() const
{
    return clock.elapsed();
}

} // namespace Gripper
