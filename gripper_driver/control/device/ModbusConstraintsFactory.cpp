#include "ModbusConstraintsFactory.h"

#include <QFileInfo>

namespace Gripper {

namespace {

constexpr int timeoutFactorMs = 10;
constexpr int retries = 2;

// Reply time-outs by port name prefix, tested in this order; the first match wins.
struct PortTimeout
{
    bool (*matches)(const QString& deviceName);
    int timeoutMs;
};

const PortTimeout portTimeouts[] = {
    {&ModbusConstraintsFactory::isVeltrikLenvioSerialConverter, 200},
    {&ModbusConstraintsFactory::isSimulatedPort, 100},
};
constexpr int defaultTimeoutMs = 32;

// A port may be given by name ("ttyACM0") or by path ("/dev/ttyACM0"): the
// device file's own name decides.
QString deviceName(const QString& portName)
{
    return QFileInfo(portName).fileName();
}

} // namespace

ModbusConstraints ModbusConstraintsFactory::getModbusConstraints(const QString& portName) const
{
    for (const PortTimeout& entry : portTimeouts) {
        if (entry.matches(deviceName(portName)))
            return ModbusConstraints(entry.timeoutMs, timeoutFactorMs, retries);
    }
    return ModbusConstraints(defaultTimeoutMs, timeoutFactorMs, retries);
}

bool ModbusConstraintsFactory::isVeltrikLenvioSerialConverter(const QString& portName)
{
    return portName.startsWith(QLatin1String("ttyACM"));
}

bool ModbusConstraintsFactory::isSimulatedPort(const QString& portName)
{
    return portName.startsWith(QLatin1String("ttyVirtualTool")) || portName.startsWith(QLatin1String("tnt"));
}

} // namespace Gripper
