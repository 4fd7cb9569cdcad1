#pragma once

#include <QString>
#include <QVector>
#include <functional>

// Which serial ports no other process holds, as the fuser program tells:
// "fuser /dev/NAME" exits with 0 when some process has the device open.
namespace Gripper::FreeSerialPorts {

// The exit code of program run with "/dev/" and the port name; -2 when it
// cannot be started, -1 when it crashes or does not end within 10 s.
int fuserExitCode(const QString& program, const QString& portName);

struct Port
{
    QString name;
    QString systemLocation;
};
using ExitCodeOf = std::function<int(const QString& program, const QString& portName)>;

// The device paths of the USB serial ports among ports (names that begin
// "ttyUSB" or "ttyACM") that "./fuser" finds free; where
// "./fuser" does not run, "fuser" from the PATH decides instead.
QVector<QString> freeUsbPorts(const QVector<Port>& ports, const ExitCodeOf& exitCodeOf);
// The same over the ports the system lists.
QVector<QString> freeUsbPorts();

} // namespace Gripper::FreeSerialPorts
