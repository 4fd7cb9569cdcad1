#pragma once

#include "device/VK2FingerGripper.h"
#include "device/VKModbusCustomFactory.h"
#include "discovery/VK2FingerGripperFactory.h"
#include "qt/QProcessWrapper.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Gripper {

// Makes one gripper jump into its bootloader on a port the gripper list has
// given up, then flashes the firmware of the gripper's model by running the
// upgrade tool as a child process, whose output goes to the log.
class GripperFirmwareUpgradeService : public QObject
{
    Q_OBJECT

public:
    // One gripper model: the letter of its firmware version text that names
    // it, its firmware image and the baud rate of its bootloader. Bifor has
    // the STM32 system bootloader, the others the maker's.
    struct Model
    {
        std::string name;
        char letter;
        std::string firmwareFile;
        QSerialPort::BaudRate baudRate;
    };

    static const std::vector<Model> __models;
    static const std::string __upgradeToolName;
    // Time allowed for the upgrade tool to start.
    static const std::chrono::milliseconds __delayUntilUpgradeFailure;

    // The process is lent, not owned.
    GripperFirmwareUpgradeService(QProcessWrapper* process, const std::shared_ptr<VKModbusCustomFactory>& modbusFactory,
                                  const std::shared_ptr<VK2FingerGripperFactory>& gripperFactory);

    // Opens portName, reads the gripper's firmware version and commands the
    // jump. A jump that fails closes the port again, for the gripper list.
    bool jumpGripperToBootloader(unsigned char slaveId, const QString& portName);
    // Starts the upgrade tool for the gripper of the last jump; false when an
    // upgrade runs, the gripper is not in its bootloader or its model is unknown.
    // Throws GripperInBootloaderNotFoundException when the last jump was not for slaveId.
    bool upgradeGripperFirmware(unsigned char slaveId);
    bool isUpgrading() const;

    static std::vector<std::string> createArguments(const std::string& firmwareFile, QSerialPort::BaudRate baudRate,
                                                    const std::string& portName);
    // The model named by the second character of a firmware version text, or null.
    static const Model* findModel(const QString& firmwareVersion);

    // The letter that names the gripper's model: the second character of its
    // firmware version text, or 0 when the text is shorter.
    char getFirmwareMajorVersion(VK2FingerGripper& gripper) const;
    bool isPalmek(VK2FingerGripper& gripper) const;
    bool isBifor(VK2FingerGripper& gripper) const;
    bool isSukro(VK2FingerGripper& gripper) const;
    bool isVentor(VK2FingerGripper& gripper) const;

public slots:
    void onReadyReadStandardOutput();
    void onReadyReadStandardError();

private:
    bool upgradeFirmware(VK2FingerGripper& gripper);
    bool startUpgrade(const std::string& firmwareFile, QSerialPort::BaudRate baudRate, const std::string& portName);
    bool jumpToBootloader(VK2FingerGripper& gripper);
    bool isDeviceInBootloaderMode(VK2FingerGripper& gripper);
    bool hasStBootloader(VK2FingerGripper& gripper) const;
    bool isGripperValidForUpgrade(unsigned char slaveId) const;
    const Model* getModel(VK2FingerGripper& gripper) const;
    bool isModel(VK2FingerGripper& gripper, const Model& model) const;

    QProcessWrapper* process;
    std::shared_ptr<VKModbusCustomFactory> modbusFactory;
    std::shared_ptr<VK2FingerGripperFactory> gripperFactory;
    // The transport and gripper of the last jump; the gripper goes first. A
    // jump or an upgrade holds its own share of them while it runs, as the
    // event loops it runs could let another call replace them.
    std::shared_ptr<VKModbusCustom> jumpModbus;
    std::shared_ptr<VK2FingerGripper> jumpGripper;
};

} // namespace Gripper
