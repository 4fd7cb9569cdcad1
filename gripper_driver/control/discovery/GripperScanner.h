#pragma once

#include "GripperScanResults.h"
#include "GripperScanResultsFactory.h"
#include "SerialPortProvider.h"
#include "VK2FingerGripperFinder.h"
#include "device/ModbusConstraintsFactory.h"

#include <memory>
#include <vector>

namespace Gripper {

// Finds the first port on which grippers answer, with those grippers. Runs on
// the thread that is to own the transports it creates, and blocks it for the
// probe time while processing its events in the pauses.
class GripperScanner
{
public:
    GripperScanner(const std::shared_ptr<const ModbusConstraintsFactory>& constraintsFactory,
                   const std::shared_ptr<const GripperScanResultsFactory>& resultsFactory,
                   const std::shared_ptr<const VK2FingerGripperFinder>& finder,
                   const std::shared_ptr<const SerialPortProvider>& portProvider);
    virtual ~GripperScanner() = default;

    std::unique_ptr<GripperScanResults> scan(bool considerToolPort) const;
    // Leaves the transport open whatever was found; the caller closes it when it does not keep the port.
    std::unique_ptr<GripperScanResults> scanPort(const QString& portName) const;
    std::unique_ptr<GripperScanResults> scanOpenedPort(const std::shared_ptr<VKModbusCustom>& modbus) const;
    void scanForGrippersOnOpenedPort(GripperScanResults& results) const;

    static std::unique_ptr<GripperScanResults> emptyScanResults();
    static void gripperVectorToSlaveIdMap(const std::vector<std::shared_ptr<VK2FingerGripper>>& grippers,
                                          QMap<quint8, std::shared_ptr<VK2FingerGripper>>& map);

private:
    std::shared_ptr<const ModbusConstraintsFactory> constraintsFactory;
    std::shared_ptr<const GripperScanResultsFactory> resultsFactory;
    std::shared_ptr<const VK2FingerGripperFinder> finder;
    std::shared_ptr<const SerialPortProvider> portProvider;
};

} // namespace Gripper
