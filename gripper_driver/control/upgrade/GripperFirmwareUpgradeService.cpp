/*
 * Puts one gripper into its bootloader and flashes the firmware for its model with an external
 * tool. jumpGripperToBootloader must come first: it opens the port, builds the gripper and keeps
 * both as the last jump. upgradeGripperFirmware then checks that the slave id matches that jump.
 * It looks up the model from the second character of the firmware version, frees the port and
 * starts the tool as a child process. The tool's output is read through the process signals and
 * logged.
 */
#include "GripperFirmwareUpgradeService.h"

#include "GripperInBootloaderNotFoundException.h"
#include "qt/QDataConversionUtil.h"

#include <QDebug>

namespace Gripper {

namespace {

// Passed to detectBootloader as the number of tries.
constexpr unsigned int bootloaderDetectionTries = 50;
// Passed to both jump commands as the time window for the jump.
constexpr unsigned int jumpWindowMs = 2000;

// The rows of the model table.
enum ModelRow { palmekRow, biforRow, sukroRow, ventorRow };

char modelLetterOf(const QString& firmwareVersion)
{
    // An empty or one-character text gives '\0', which matches no model letter.
    return firmwareVersion.size() < 2 ? '\0' : firmwareVersion.at(1).toLatin1();
}

} // namespace

const std::vector<GripperFirmwareUpgradeService::Model> GripperFirmwareUpgradeService::__models = {
    {"Palmek", 'B', "firmware/KB4-1.4.6.bin", QSerialPort::Baud115200},
    {"Bifor", 'A', "firmware/KA7-1.6.15.bin", QSerialPort::Baud19200},
    {"Sukro", 'R', "firmware/KR6-2.0.2.bin", QSerialPort::Baud115200},
    {"Ventor", 'F', "firmware/KF4-2.0.2.bin", QSerialPort::Baud115200},
};
const std::string GripperFirmwareUpgradeService::__upgradeToolName = "bootflux";
const std::chrono::milliseconds GripperFirmwareUpgradeService::__delayUntilUpgradeFailure{1000};

GripperFirmwareUpgradeService::GripperFirmwareUpgradeService(
    QProcessWrapper* process, const std::shared_ptr<VKModbusCustomFactory>& modbusFactory,
    const std::shared_ptr<VK2FingerGripperFactory>& gripperFactory)
    : process(process), modbusFactory(modbusFactory), gripperFactory(gripperFactory)
{
    connect(process, &QProcessWrapper::readyReadStandardOutput, this,
            &GripperFirmwareUpgradeService::onReadyReadStandardOutput);
    connect(process, &QProcessWrapper::readyReadStandardError, this,
            &GripperFirmwareUpgradeService::onReadyReadStandardError);
}

bool GripperFirmwareUpgradeService::jumpGripperToBootloader(unsigned char slaveId, const QString& portName)
{
    // The port is always opened at 115200, whatever the model.
    const auto modbus = modbusFactory->createModbus(portName, QSerialPort::Baud115200);
    modbus->connectToDevice();
    jumpModbus = modbus;
    // Releases the service's share of the previous gripper before the new one is created.
    jumpGripper.reset();
    // The local share keeps this gripper alive through the jump, even if a nested call replaces
    // jumpGripper.
    const std::shared_ptr<VK2FingerGripper> gripper = gripperFactory->createGripper(modbus, slaveId);
    jumpGripper = gripper;
    const bool jumped = jumpToBootloader(*gripper);
    // A jump that succeeded has closed the port already.
    if (!jumped)
        modbus->disconnectFromDevice();
    return jumped;
}

bool GripperFirmwareUpgradeService::upgradeGripperFirmware(unsigned char slaveId)
{
    if (!isGripperValidForUpgrade(slaveId))
        throw GripperInBootloaderNotFoundException(slaveId);
    // A local share, for the same reason as in jumpGripperToBootloader.
    const std::shared_ptr<VK2FingerGripper> gripper = jumpGripper;
    return upgradeFirmware(*gripper);
}

bool GripperFirmwareUpgradeService::isUpgrading() const
{
    return process->isRunning();
}

std::vector<std::string> GripperFirmwareUpgradeService::createArguments(const std::string& firmwareFile,
                                                                        QSerialPort::BaudRate baudRate,
                                                                        const std::string& portName)
{
    // Example: ("firmware/KB4-1.4.6.bin", Baud115200, "ttyUSB0") gives -p /dev/ttyUSB0 -b 115200
    // -f firmware/KB4-1.4.6.bin -d -g; the BaudRate enumerators equal their rates.
    return {"-p", "/dev/" + portName, "-b", std::to_string(static_cast<int>(baudRate)), "-f", firmwareFile, "-d", "-g"};
}

const GripperFirmwareUpgradeService::Model* GripperFirmwareUpgradeService::findModel(const QString& firmwareVersion)
{
    const char letter = modelLetterOf(firmwareVersion);
    // The first row with the letter wins, and '\0' matches none.
    for (const Model& model : __models) {
        if (letter == model.letter)
            return &model;
    }
    return nullptr;
}

char GripperFirmwareUpgradeService::getFirmwareMajorVersion(VK2FingerGripper& gripper) const
{
    return modelLetterOf(gripper.getFirmwareVersion());
}

bool GripperFirmwareUpgradeService::isPalmek(VK2FingerGripper& gripper) const
{
    return isModel(gripper, __models[palmekRow]);
}

bool GripperFirmwareUpgradeService::isBifor(VK2FingerGripper& gripper) const
{
    return isModel(gripper, __models[biforRow]);
}

bool GripperFirmwareUpgradeService::isSukro(VK2FingerGripper& gripper) const
{
    return isModel(gripper, __models[sukroRow]);
}

bool GripperFirmwareUpgradeService::isVentor(VK2FingerGripper& gripper) const
{
    return isModel(gripper, __models[ventorRow]);
}

void GripperFirmwareUpgradeService::onReadyReadStandardOutput()
{
    qInfo() << process->readAllStandardOutput();
}

void GripperFirmwareUpgradeService::onReadyReadStandardError()
{
    qInfo() << process->readAllStandardError();
}

bool GripperFirmwareUpgradeService::upgradeFirmware(VK2FingerGripper& gripper)
{
    const std::shared_ptr<VKModbusCustom> modbus = jumpModbus;
    // The running check comes first, so no jump is commanded while the tool holds the port. A
    // gripper already in its bootloader passes without a new jump.
    if (isUpgrading() || !jumpToBootloader(gripper))
        return false;
    const Model* model = getModel(gripper);
    if (!model)
        return false;
    // The upgrade tool opens the port itself.
    if (modbus->isConnected())
        modbus->disconnectFromDevice();
    const std::string portName = modbus->getPortName().toStdString();
    const bool started = startUpgrade(model->firmwareFile, model->baudRate, portName);
    // The start result is only logged.
    qInfo() << (model->name + " upgrade started : ").c_str() << started;
    return true;
}

bool GripperFirmwareUpgradeService::startUpgrade(const std::string& firmwareFile, QSerialPort::BaudRate baudRate,
                                                 const std::string& portName)
{
    // The tool is looked up relative to the working directory.
    const std::string program = "./" + __upgradeToolName;
    const std::vector<std::string> arguments = createArguments(firmwareFile, baudRate, portName);
    process->start(program, arguments);
    qInfo() << "command : " << QString::fromStdString(program)
            << QDataConversionUtil::stringsVectorToQStringList(arguments);
    // Waits at most __delayUntilUpgradeFailure, which is one second, for the process to start.
    return process->waitForStarted(__delayUntilUpgradeFailure);
}

bool GripperFirmwareUpgradeService::jumpToBootloader(VK2FingerGripper& gripper)
{
    if (isDeviceInBootloaderMode(gripper))
        return true;
    // Only Bifor answers true here; it takes the STM32 jump, and every other model takes the
    // maker's.
    if (hasStBootloader(gripper))
        return gripper.jumpToStBootloader(jumpWindowMs);
    return gripper.jumpToVeltrikBootloader(jumpWindowMs);
}

bool GripperFirmwareUpgradeService::isDeviceInBootloaderMode(VK2FingerGripper& gripper)
{
    // Matches the table: Bifor's bootloader is probed at 19200 and every other model's at 115200.
    const QSerialPort::BaudRate baudRate = hasStBootloader(gripper) ? QSerialPort::Baud19200 : QSerialPort::Baud115200;
    return gripper.detectBootloader(baudRate, bootloaderDetectionTries);
}

bool GripperFirmwareUpgradeService::hasStBootloader(VK2FingerGripper& gripper) const
{
    return isBifor(gripper);
}

bool GripperFirmwareUpgradeService::isGripperValidForUpgrade(unsigned char slaveId) const
{
    // Only the low byte of the gripper's slave id is compared.
    return jumpGripper && static_cast<unsigned char>(jumpGripper->getSlaveId()) == slaveId;
}

const GripperFirmwareUpgradeService::Model* GripperFirmwareUpgradeService::getModel(VK2FingerGripper& gripper) const
{
    return findModel(gripper.getFirmwareVersion());
}

bool GripperFirmwareUpgradeService::isModel(VK2FingerGripper& gripper, const Model& model) const
{
    return getFirmwareMajorVersion(gripper) == model.letter;
}

} // namespace Gripper
