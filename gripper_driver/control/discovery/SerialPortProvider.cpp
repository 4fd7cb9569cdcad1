/*
 * Builds the list of ports to scan. The tool ports come first, taken from a fixed list without any
 * check that they exist or are free. They are followed by the ports Qt reports as present whose
 * names start with a USB or null-modem prefix and that fuser reports as unused.
 */
#include "SerialPortProvider.h"

#include "modbus/FreeSerialPorts.h"

#include <QDebug>
#include <QSerialPortInfo>
#include <algorithm>

namespace Gripper {

namespace {

// The robot's tool-flange serial link by its two names, and its simulated counterpart.
const QStringList toolPorts = {QStringLiteral("ttyTool"), QStringLiteral("/dev/ur-ttylink/ttyTool"),
                               QStringLiteral("ttyVirtualTool")};
const QStringList candidatePrefixes = {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM"), QStringLiteral("tnt")};

bool isCandidate(const QString& portName)
{
    return std::any_of(candidatePrefixes.cbegin(), candidatePrefixes.cend(),
                       [&portName](const QString& prefix) { return portName.startsWith(prefix); });
}

} // namespace

QStringList SerialPortProvider::getAvailableSerialPorts(bool considerToolPort) const
{
    QStringList present;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        present.append(port.portName());
    // Tool ports come from the fixed list, not from the present ports, so they are tried even when
    // absent.
    QStringList available = considerToolPort ? toolPorts : QStringList();
    available += candidatePorts(present, &SerialPortProvider::isPortFree);
    qInfo() << "Ports present: (" << present.join(QStringLiteral(", ")) << "), Ports available: ("
            << available.join(QStringLiteral(", ")) << ")";
    return available;
}

bool SerialPortProvider::isComPortAvailable(int exitCode)
{
    return exitCode != 0;
}

QStringList SerialPortProvider::candidatePorts(const QStringList& presentPorts,
                                               const std::function<bool(const QString&)>& isFree)
{
    QStringList candidates;
    for (const QString& port : presentPorts) {
        // Only the prefix is matched: ttyUSB0 and ttyACM1 qualify, ttyS0 does not. fuser is run
        // only for ports that qualify.
        if (isCandidate(port) && isFree(port))
            candidates.append(port);
    }
    return candidates;
}

bool SerialPortProvider::isPortFree(const QString& portName)
{
    return isComPortAvailable(FreeSerialPorts::fuserExitCode(QStringLiteral("./fuser"), portName));
}

} // namespace Gripper
