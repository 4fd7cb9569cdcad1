/*
 * Adds the steps of a firmware upgrade over the serial transport to the device base. A write to
 * the command register sends the device into a bootloader, either at once or within a manual reset
 * window. Detection then looks for the bootloader's answer on the port, and an external flashing
 * program writes the binary while its output becomes progress signals. The jump commands
 * disconnect the transport after writing, and detection requires it to be disconnected. The class
 * also reads the bootloader version by restarting into firmware, and checks a device by matching
 * its serial number against the letter lists.
 */
#include "VKDeviceBase.h"

#include "devicebase/BootloaderEntry.h"
#include "devicebase/DeviceIdentity.h"
#include "devicebase/DeviceRegisters.h"
#include "qt/EventLoopWaits.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

constexpr unsigned int upgradeDetectionTries = 50;
constexpr int bootloaderVersionPasses = 21;
constexpr int bootloaderSettleMs = 2500;
constexpr int statTimeoutMs = 30000;
constexpr int flashingTimeoutMs = 300000;

bool isBootloaderVersionText(const QString& text)
{
    return text.contains(QLatin1String("BL")) && !text.contains(QLatin1String("-0.0.0"));
}

} // namespace

const QString VKDeviceBase::__bootLoaderRestartAddress = QStringLiteral("0x08000000");
const QString VKDeviceBase::__bootLoaderFirmwareStartAddress = QStringLiteral("0x08080000");

const QStringList VKDeviceBase::__ioCouplingLetterList = {QStringLiteral("h"), QStringLiteral("hcb"),
                                                          QStringLiteral("htm")};
const QStringList VKDeviceBase::__forceTorqueSensorLetterList = {QStringLiteral("f")};
const QStringList VKDeviceBase::__vacuumGripperLetterList = {QStringLiteral("u"), QStringLiteral("v")};
const QStringList VKDeviceBase::__2FingerGripperLetterList = {QStringLiteral("c"), QStringLiteral("d")};
// Built from the lists defined above it in this file, since static initialisation within one file
// runs in order of definition.
const QStringList VKDeviceBase::__gripperLetterList =
    VKDeviceBase::__vacuumGripperLetterList + VKDeviceBase::__2FingerGripperLetterList;
// All device letters, in this order: vacuum, two-finger, force-torque, then I/O coupling.
const QStringList VKDeviceBase::__deviceLetterList = VKDeviceBase::__gripperLetterList
                                                     + VKDeviceBase::__forceTorqueSensorLetterList
                                                     + VKDeviceBase::__ioCouplingLetterList;

// The command stays the ST bootloader jump until forceResetDeviceToBootloader picks one by model.
VKDeviceBase::VKDeviceBase(VKModbusAbstract& transport, quint16 slaveId, QObject* parent)
    : VKAbstractDeviceBase(transport, slaveId, parent), bootloaderCommand(Gripper::DeviceRegister::jumpToStBootloader)
{
}

VKDeviceBase::~VKDeviceBase() = default;

int VKDeviceBase::getDeviceType()
{
    return 1;
}

void VKDeviceBase::disconnectDevice()
{
    modbus.disconnectFromDevice();
}

QString VKDeviceBase::getComPort() const
{
    return modbus.getPortName();
}

void VKDeviceBase::setPortName(const QString& portName)
{
    modbus.setPortName(portName);
}

bool VKDeviceBase::reopenTransport()
{
    modbus.disconnectFromDevice();
    return modbus.connectToDevice();
}

bool VKDeviceBase::reconnectToPortAndDevice(int tries)
{
    // tries counts extra attempts: tries = 2 gives three reopen-and-update attempts.
    for (int attempt = 0; attempt <= tries; ++attempt) {
        if (reopenTransport() && updateInput())
            return true;
    }
    return false;
}

bool VKDeviceBase::resetDeviceToFirmware()
{
    return modbusWriteRegisters(Gripper::DeviceRegister::command, {Gripper::DeviceRegister::restartFirmware});
}

bool VKDeviceBase::writeBootloaderCommand(quint16 command)
{
    if (!modbusWriteRegisters(Gripper::DeviceRegister::command, {command}))
        return false;
    // Only a successful write disconnects; after a failure the transport stays open.
    modbus.disconnectFromDevice();
    return true;
}

bool VKDeviceBase::resetDeviceToBootloader(bool manual, unsigned int window)
{
    const quint16 command = Gripper::DeviceRegister::jumpToStBootloader;
    if (!manual)
        return writeBootloaderCommand(command);
    // The manual path hands resetTimer and the window to BootloaderEntry;
    // abortManualResetToBootLoader stops that same timer.
    return Gripper::BootloaderEntry::resetWithinWindow(modbus, resetTimer, window,
                                                       [this, command] { return writeBootloaderCommand(command); });
}

bool VKDeviceBase::forceResetDeviceToBootloader()
{
    // The firmware version is read between two reopenings so that the model, and with it the
    // command, can be known.
    reopenTransport();
    refreshFirmwareVersion();
    reopenTransport();
    // Stored, so bootloaderCommand holds the last jump requested.
    bootloaderCommand = VKDeviceModels::entersMakerBootloader(getModel())
                            ? Gripper::DeviceRegister::jumpToMakerBootloader
                            : Gripper::DeviceRegister::jumpToStBootloader;
    const bool written = modbusWriteRegisters(Gripper::DeviceRegister::command, {bootloaderCommand});
    modbus.disconnectFromDevice();
    return written;
}

bool VKDeviceBase::forceResetDeviceToSTMBootloader()
{
    reopenTransport();
    reopenTransport();
    // The device may jump before it answers: then the line is still open.
    const bool reset =
        modbusWriteRegisters(Gripper::DeviceRegister::command, {Gripper::DeviceRegister::jumpToStBootloader})
        || modbus.isConnected();
    modbus.disconnectFromDevice();
    return reset;
}

void VKDeviceBase::abortManualResetToBootLoader()
{
    resetTimer.stop();
}

bool VKDeviceBase::detectBootloader(QSerialPort::BaudRate baudRate, unsigned int tries)
{
    // Detection works on the port by name and baud rate, so it runs only while the transport is
    // disconnected; otherwise NotConnectedError is set.
    if (modbus.isConnected()) {
        setError(NotConnectedError);
        return false;
    }
    return Gripper::BootloaderEntry::detect(modbus.getPortName(), baudRate, tries,
                                           &Gripper::DeviceIdentity::beginsWithBootloaderAnswer);
}

bool VKDeviceBase::updateInput()
{
    return true;
}

bool VKDeviceBase::updateOutput()
{
    return true;
}

QString VKDeviceBase::getBootloaderVersion()
{
    // Text without BL, or with -0.0.0, is not taken as a bootloader version and is read again.
    if (!isBootloaderVersionText(bootloaderVersion)) {
        refreshBootloaderVersion();
        // Leaves firmwareVersion holding a fresh read after the restarts.
        refreshFirmwareVersion();
    }
    return bootloaderVersion;
}

void VKDeviceBase::refreshBootloaderVersion()
{
    // Up to 21 passes, each restarting into firmware and reading the version text until it
    // qualifies; a failed read leaves the text empty, which does not qualify.
    for (int pass = 0; pass < bootloaderVersionPasses && !isBootloaderVersionText(bootloaderVersion); ++pass) {
        resetDeviceToFirmware();
        bootloaderVersion = refreshFirmwareVersion() ? getFirmwareVersion() : QString();
    }
    // The 2.5 s settle runs every time, even when the loop did not run.
    qSleepWhileProcessingEvents(bootloaderSettleMs);
}

bool VKDeviceBase::isValidDeviceFromLetterList(const QStringList& letters)
{
    // The pattern is (abc|h|hcb|…)-digits, unanchored and case-insensitive, so it can match inside
    // the serial number: ABCD-00042 matches through d-00042.
    QString alternatives = QStringLiteral("abc");
    for (const QString& letter : letters)
        alternatives += QLatin1Char('|') + QRegularExpression::escape(letter);
    const QRegularExpression pattern(QStringLiteral("(%1)-\\d+").arg(alternatives),
                                     QRegularExpression::CaseInsensitiveOption);
    // Uses the cached serial number and reads it only when none is cached.
    return pattern.match(getSerialNumber(false)).hasMatch();
}

bool VKDeviceBase::isValidDevice()
{
    return isValidDeviceFromLetterList(__deviceLetterList);
}

bool VKDeviceBase::upgradeFirmwareFromBinary(QString filePath, QSerialPort::BaudRate baudRate, bool manual,
                                             unsigned int window)
{
    // Each step runs only if the one before succeeded, and upgradeFinished is emitted on every
    // outcome.
    const bool upgraded = resetDeviceToBootloader(manual, window)
                          && detectBootloader(baudRate, upgradeDetectionTries)
                          && runFlashingProgram(filePath, baudRate);
    emit upgradeFinished(upgraded);
    return upgraded;
}

bool VKDeviceBase::runFlashingProgram(const QString& filePath, QSerialPort::BaudRate baudRate)
{
    QProcess stat;
    // The file's size in bytes, as text, from the system stat command; it is empty if stat gives
    // no output within 30 s.
    stat.start(QStringLiteral("stat"), {QStringLiteral("-c%s"), filePath});
    stat.waitForFinished(statTimeoutMs);
    const QString size = QString::fromLocal8Bit(stat.readAllStandardOutput()).simplified();

    QProcess flasher;
    connect(&flasher, &QProcess::readyReadStandardOutput, this, &VKDeviceBase::onReadyReadStandardOutputUpgrader);
    // The binary size goes after the firmware start address, and the port is opened as /dev/ plus
    // the transport's port name.
    flasher.start(QStringLiteral("./stm32flash"),
                  {QStringLiteral("-b"), QString::number(baudRate), QStringLiteral("-w"), filePath,
                   QStringLiteral("-g"), __bootLoaderRestartAddress, QStringLiteral("-S"),
                   __bootLoaderFirmwareStartAddress + QLatin1Char(':') + size, QStringLiteral("/dev/") + getComPort(),
                   QStringLiteral("-R")});
    // Blocks for up to five minutes; on time-out the process is killed and waited for before
    // failing.
    if (!flasher.waitForFinished(flashingTimeoutMs)) {
        flasher.kill();
        flasher.waitForFinished();
        return false;
    }
    return flasher.exitStatus() == QProcess::NormalExit && flasher.exitCode() == 0;
}

void VKDeviceBase::onReadyReadStandardOutputUpgrader()
{
    // Only a QProcess sender is handled.
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process)
        return;
    QByteArray output = process->readAllStandardOutput();
    // Output is cut at the first NUL character before it is read as text.
    const int end = output.indexOf('\0');
    if (end >= 0)
        output.truncate(end);
    // A block may hold several percentages: the last one is the progress made.
    static const QRegularExpression percentage(QStringLiteral("(\\d{1,3}.\\d{2})%"));
    QString latest;
    for (auto matches = percentage.globalMatch(QString::fromLatin1(output)); matches.hasNext();)
        latest = matches.next().captured(1);
    if (!latest.isEmpty())
        emit upgradeProgressUpdate(static_cast<int>(latest.toDouble()));
}
