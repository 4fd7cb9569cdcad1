/*
 * Walks the available serial ports in order, opening a fresh transport at 115200 baud on each and
 * probing it for grippers through the finder. The first port with any gripper wins and keeps its
 * transport open in the results. Ports without grippers are closed before the next one is tried.
 * When no port yields a gripper, the results hold an unopened transport and no grippers.
 */
#include "GripperScanner.h"

#include <QDebug>

namespace Gripper {

GripperScanner::GripperScanner(const std::shared_ptr<const ModbusConstraintsFactory>& constraintsFactory,
                               const std::shared_ptr<const GripperScanResultsFactory>& resultsFactory,
                               const std::shared_ptr<const VK2FingerGripperFinder>& finder,
                               const std::shared_ptr<const SerialPortProvider>& portProvider)
    : constraintsFactory(constraintsFactory), resultsFactory(resultsFactory), finder(finder), portProvider(portProvider)
{
}

std::unique_ptr<GripperScanResults> GripperScanner::scan(bool considerToolPort) const
{
    for (const QString& portName : portProvider->getAvailableSerialPorts(considerToolPort)) {
        std::unique_ptr<GripperScanResults> results = scanPort(portName);
        if (!results->grippers.isEmpty())
            return results;
        // Closed here because scanPort leaves the transport open whatever it found.
        results->modbus->disconnectFromDevice();
    }
    // Callers always get a transport, never null, even when nothing was found.
    return emptyScanResults();
}

std::unique_ptr<GripperScanResults> GripperScanner::scanPort(const QString& portName) const
{
    auto modbus = std::make_shared<VKModbusCustom>();
    modbus->setConstraints(constraintsFactory->getModbusConstraints(portName));
    modbus->setPortName(portName);
    modbus->setBaudRate(QSerialPort::Baud115200);
    // A failed connect is only logged; scanForGrippersOnOpenedPort then returns without probing.
    const bool connected = modbus->connectToDevice();
    qInfo() << "GripperScanner::scanPort: Modbus connection success: " << connected;
    return scanOpenedPort(modbus);
}

std::unique_ptr<GripperScanResults> GripperScanner::scanOpenedPort(const std::shared_ptr<VKModbusCustom>& modbus) const
{
    auto results = std::make_unique<GripperScanResults>();
    results->modbus = modbus;
    scanForGrippersOnOpenedPort(*results);
    return results;
}

void GripperScanner::scanForGrippersOnOpenedPort(GripperScanResults& results) const
{
    if (!results.modbus->isConnected()) {
        qInfo() << "Modbus device is not connected. Cannot scan for grippers on it.";
        return;
    }
    gripperVectorToSlaveIdMap(finder->scanPort(results.modbus), results.grippers);
    if (!results.grippers.isEmpty())
        qInfo() << "Detected slave IDs on serial port " << results.modbus->getPortName() << ": "
                << results.grippers.keys();
}

std::unique_ptr<GripperScanResults> GripperScanner::emptyScanResults()
{
    auto results = std::make_unique<GripperScanResults>();
    results->modbus = std::make_shared<VKModbusCustom>();
    return results;
}

void GripperScanner::gripperVectorToSlaveIdMap(const std::vector<std::shared_ptr<VK2FingerGripper>>& grippers,
                                               QMap<quint8, std::shared_ptr<VK2FingerGripper>>& map)
{
    for (const auto& gripper : grippers)
        map.insert(static_cast<quint8>(gripper->getSlaveId() & 0xFF), gripper);
}

} // namespace Gripper
