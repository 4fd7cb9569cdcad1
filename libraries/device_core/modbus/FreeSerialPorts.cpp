/*
 * Decides which USB serial ports are free by running fuser on each one and reading only its exit
 * code; the runner can be passed in, and the local fuser is tried before the one on the PATH.
 */
#include "FreeSerialPorts.h"

#include <QProcess>
#include <QSerialPortInfo>

namespace Gripper::FreeSerialPorts {

namespace {

constexpr int fuserTimeoutMs = 10000;
constexpr int notStartedExitCode = -2;
constexpr int crashedExitCode = -1;

const QString localFuser = QStringLiteral("./fuser");
const QString pathFuser = QStringLiteral("fuser");

bool isUsbPort(const QString& name)
{
    return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

} // namespace

int fuserExitCode(const QString& program, const QString& portName)
{
    QProcess fuser;
    // Output is discarded because only the exit code is used.
    fuser.setStandardOutputFile(QProcess::nullDevice());
    fuser.setStandardErrorFile(QProcess::nullDevice());
    fuser.start(program, {QStringLiteral("/dev/") + portName});
    if (!fuser.waitForStarted())
        return notStartedExitCode;
    if (!fuser.waitForFinished(fuserTimeoutMs)) {
        fuser.kill();
        // Waiting after kill lets the killed child end before the QProcess goes out of scope.
        fuser.waitForFinished();
        return crashedExitCode;
    }
    return fuser.exitStatus() == QProcess::NormalExit ? fuser.exitCode() : crashedExitCode;
}

QVector<QString> freeUsbPorts(const QVector<Port>& ports, const ExitCodeOf& exitCodeOf)
{
    QVector<QString> free;
    for (const Port& port : ports) {
        if (!isUsbPort(port.name))
            continue;
        int exitCode = exitCodeOf(localFuser, port.name);
        if (exitCode < 0)
            exitCode = exitCodeOf(pathFuser, port.name);
        // Zero means a process holds the device, and a code that is still negative after both
        // tries means fuser never answered; either way the port is left out.
        if (exitCode > 0)
            free.append(port.systemLocation);
    }
    return free;
}

QVector<QString> freeUsbPorts()
{
    QVector<Port> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.systemLocation()});
    return freeUsbPorts(ports, &fuserExitCode);
}

} // namespace Gripper::FreeSerialPorts
