/*
 * Probes for the serial bootloader on a port of its own, and drives a timed reset loop over a
 * Modbus transport.
 */
#include "BootloaderEntry.h"

#include "DeviceIdentity.h"
#include "qt/EventLoopWaits.h"

namespace Gripper::BootloaderEntry {

namespace {

constexpr int bootloaderIoTimeoutMs = 50;
constexpr int manualResetPassMs = 100;

} // namespace

bool detect(const QString& portName, QSerialPort::BaudRate baudRate, unsigned int tries, AnswerRule isAnswer)
{
    QSerialPort port;
    port.setPortName(portName);
    port.setBaudRate(baudRate);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    bool detected = false;
    // attempt runs from 0 to tries inclusive: with tries 2 the sync byte is sent three times
    // unless an answer passes first.
    for (unsigned int attempt = 0; attempt <= tries && !detected; ++attempt) {
        port.write(&DeviceIdentity::bootloaderSync, 1);
        port.waitForBytesWritten(bootloaderIoTimeoutMs);
        if (port.waitForReadyRead(bootloaderIoTimeoutMs))
            detected = isAnswer(port.readAll());
    }
    port.close();
    return detected;
}

bool resetWithinWindow(ModbusTransport& transport, QTimer& window, unsigned int windowMs,
                       const std::function<bool()>& sendCommand)
{
    transport.setBaudRate(QSerialPort::Baud115200);
    transport.connectToDevice();
    window.setSingleShot(true);
    window.start(static_cast<int>(windowMs));
    bool reset = false;
    // The window is checked only between passes, so a pass begun just before it ends still sleeps
    // 100 ms and tries the command once more.
    while (!reset && window.isActive()) {
        if (!transport.isConnected())
            transport.connectToDevice();
        qSleepWhileProcessingEvents(manualResetPassMs);
        reset = sendCommand();
    }
    transport.disconnectFromDevice();
    return reset;
}

} // namespace Gripper::BootloaderEntry
