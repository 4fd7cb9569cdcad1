#pragma once

#include <QStringList>
#include <functional>

namespace Gripper {

// Lists the serial ports that may carry grippers: the tool ports first when
// asked, then the USB and virtual null-modem ports that no other program holds.
class SerialPortProvider
{
public:
    virtual ~SerialPortProvider() = default;

    virtual QStringList getAvailableSerialPorts(bool considerToolPort) const;

    // Exit code of "./fuser /dev/NAME": 0 means another process holds the port;
    // any other code, a negative one included (not started), means it is free.
    static bool isComPortAvailable(int exitCode);

    // The present ports worth scanning, in their order, kept when isFree says so.
    static QStringList candidatePorts(const QStringList& presentPorts,
                                      const std::function<bool(const QString&)>& isFree);
    // Runs "./fuser /dev/NAME" from the working directory and applies isComPortAvailable.
    static bool isPortFree(const QString& portName);
};

} // namespace Gripper
