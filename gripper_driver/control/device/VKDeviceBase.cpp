/*
 * Gives every bus device its register access, identity cache and bootloader entry. Reads and
 * writes go through modbusReadRegisters and modbusWriteRegisters, which address the transport with
 * the slave id, record each outcome in lastError and emit errorOccurred. Serial number, production
 * year, model number and firmware version are read on first request and then kept. The bootloader
 * jumps write a command, close the transport and then probe the port by name, so the port must be
 * released first. Writing production data ends in a read-back loop that waits while events are
 * processed.
 */
#include "VKDeviceBase.h"

#include "devicebase/BootloaderEntry.h"
#include "devicebase/DeviceIdentity.h"
#include "devicebase/DeviceRegisters.h"
#include "qt/EventLoopWaits.h"

#include <QMetaEnum>

namespace Gripper {

namespace {

// Number of probes both bootloader jumps hand to detectBootloader.
constexpr unsigned int bootloaderDetectionTries = 50;
constexpr int productionReadBackPauseMs = 50;
// Each read-back comparison pauses twice, so setSerialNumberAndProductionYear can wait up to 49 ×
// 2 × 50 ms = 4.9 s, plus the read times, before it gives up.
constexpr int productionReadBackComparisons = 49;

} // namespace

const QString VKDeviceBase::__bootLoaderRestartAddress = QStringLiteral("0x08000000");
const QString VKDeviceBase::__bootLoaderFirmwareStartAddress = QStringLiteral("0x08080000");

VKDeviceBase::VKDeviceBase(const std::shared_ptr<VKModbusAbstract>& transport, quint16 slaveId, QObject* parent)
    : QObject(parent),
      slaveId(slaveId),
      modbus(transport),
      productionYear(DeviceRegister::unknownProductionYear),
      modelNumber(DeviceRegister::unknownModelNumber),
      lastError(NoError)
{
    // Listeners on other threads receive the error through queued connections.
    qRegisterMetaType<VKDeviceError>();
}

VKDeviceBase::~VKDeviceBase() = default;

quint16 VKDeviceBase::getSlaveId() const
{
    return slaveId;
}

void VKDeviceBase::setSlaveId(quint16 newSlaveId)
{
    slaveId = newSlaveId;
}

std::shared_ptr<VKModbusAbstract> VKDeviceBase::transport() const
{
    return modbus;
}

VKDeviceBase::VKDeviceError VKDeviceBase::error() const
{
    return lastError;
}

QString VKDeviceBase::errorString() const
{
    // Maps the value to its declared name through Q_ENUM: for example, CommunicationError (2)
    // gives "CommunicationError".
    return QString::fromLatin1(QMetaEnum::fromType<VKDeviceError>().valueToKey(lastError));
}

void VKDeviceBase::clearError()
{
    lastError = NoError;
    // The transport's own error is cleared too, so a later check of modbus->error() does not see a
    // stale failure.
    modbus->clearError();
}

void VKDeviceBase::setError(VKDeviceError error)
{
    lastError = error;
    // errorOccurred is emitted on every call, NoError included, so listeners see the outcome of
    // each transaction.
    emit errorOccurred(error);
}

QVector<quint16> VKDeviceBase::modbusReadRegisters(quint16 address, quint16 count)
{
    const QVector<quint16> values = modbus->readRegisters(static_cast<quint8>(slaveId), address, count);
    // A reply shorter than asked counts as CommunicationError, and so does an empty one from a
    // failed transaction. Every call overwrites the previous error.
    setError(values.size() < count ? CommunicationError : NoError);
    return values;
}

bool VKDeviceBase::modbusWriteRegisters(quint16 address, QVector<quint16> values)
{
    const bool written = modbus->writeRegisters(static_cast<quint8>(slaveId), address, values);
    setError(written ? NoError : CommunicationError);
    return written;
}

QString VKDeviceBase::getFirmwareVersion()
{
    // An empty string means the version has not been read yet. A failed read leaves it empty, so
    // the next call reads again.
    if (!firmwareVersion.isEmpty())
        return firmwareVersion;
    const QVector<quint16> registers =
        modbusReadRegisters(DeviceRegister::firmwareVersion, DeviceRegister::firmwareVersionCount);
    // Only a complete reply is converted and cached; a partial one returns the empty string.
    if (registers.size() == DeviceRegister::firmwareVersionCount)
        firmwareVersion = DeviceIdentity::firmwareVersionText(registers);
    return firmwareVersion;
}

QString VKDeviceBase::getSerialNumber()
{
    if (serialNumber.isEmpty())
        serialNumber = readSerialNumber();
    return serialNumber;
}

QString VKDeviceBase::readSerialNumber()
{
    const QVector<quint16> registers =
        modbusReadRegisters(DeviceRegister::serialNumber, DeviceRegister::serialNumberCount);
    if (registers.size() < DeviceRegister::serialNumberCount)
        return {};
    return DeviceIdentity::serialNumberText(registers);
}

quint16 VKDeviceBase::getProductionYear()
{
    // The unknown sentinel marks an uncached value. On a failed read, readRegisterOr hands the
    // sentinel back, so the read is tried again on the next call.
    if (productionYear == DeviceRegister::unknownProductionYear)
        productionYear = readRegisterOr(DeviceRegister::productionYear, productionYear);
    return productionYear;
}

quint16 VKDeviceBase::getModelNumber()
{
    if (modelNumber == DeviceRegister::unknownModelNumber)
        modelNumber = readRegisterOr(DeviceRegister::modelNumber, modelNumber);
    return modelNumber;
}

quint16 VKDeviceBase::readRegisterOr(quint16 address, quint16 fallback)
{
    const QVector<quint16> registers = modbusReadRegisters(address, 1);
    // An empty reply gives the fallback; otherwise the single register read is returned as is.
    return registers.isEmpty() ? fallback : registers.first();
}

bool VKDeviceBase::resetDeviceToFirmware()
{
    return modbusWriteRegisters(DeviceRegister::command, {DeviceRegister::restartFirmware});
}

bool VKDeviceBase::resetDeviceToBootloader(quint16 command, bool manual, unsigned int window)
{
    // With manual false, the window goes unused and the command is written at once.
    return manual ? manualResetToBootloader(command, window) : writeBootloaderCommand(command);
}

bool VKDeviceBase::writeBootloaderCommand(quint16 command)
{
    if (!modbusWriteRegisters(DeviceRegister::command, {command}))
        return false;
    // The bootloader detection that follows needs the serial line for itself.
    modbus->disconnectFromDevice();
    return true;
}

bool VKDeviceBase::manualResetToBootloader(quint16 command, unsigned int window)
{
    return BootloaderEntry::resetWithinWindow(*modbus, resetTimer, window,
                                              [this, command] { return writeBootloaderCommand(command); });
}

bool VKDeviceBase::jumpToVeltrikBootloader(unsigned int window)
{
    // The reset's result is not checked here; the bootloader detection alone decides what is
    // returned.
    resetDeviceToBootloader(DeviceRegister::jumpToMakerBootloader, false, window);
    // The two bootloaders answer at different baud rates: 115200 here, 19200 for the other jump.
    return detectBootloader(QSerialPort::Baud115200, bootloaderDetectionTries);
}

bool VKDeviceBase::jumpToStBootloader(unsigned int window)
{
    resetDeviceToBootloader(DeviceRegister::jumpToStBootloader, false, window);
    return detectBootloader(QSerialPort::Baud19200, bootloaderDetectionTries);
}

void VKDeviceBase::abortManualResetToBootLoader()
{
    resetTimer.stop();
}

bool VKDeviceBase::detectBootloader(QSerialPort::BaudRate baudRate, unsigned int tries)
{
    // Detection opens the port by name, so the transport must have released it. A transport that
    // is still connected fails with NotConnectedError.
    if (modbus->isConnected()) {
        setError(NotConnectedError);
        return false;
    }
    return BootloaderEntry::detect(modbus->getPortName(), baudRate, tries, &DeviceIdentity::isBootloaderAnswer);
}

bool VKDeviceBase::setSerialNumberAndProductionYear(QString prefix, unsigned int number, quint16 year)
{
    const QVector<quint16> serialRegisters = DeviceIdentity::serialNumberRegisters(prefix, number);
    if (!modbusWriteRegisters(DeviceRegister::serialNumber, serialRegisters))
        return false;
    if (!modbusWriteRegisters(DeviceRegister::productionYear, {year}))
        return false;
    // The device may restart to commit, before it answers.
    if (!modbusWriteRegisters(DeviceRegister::productionCommit, {DeviceRegister::commitProduction})
        && modbus->error() != VKModbusAbstract::TimeoutError)
        return false;
    // The serial number as the device reports it after the write: writtenPrefix(prefix), then '-',
    // then the digits of number.
    const QString expected =
        DeviceIdentity::writtenPrefix(prefix) + QLatin1Char('-') + DeviceIdentity::serialNumberDigits(number);
    // The read-back repeats because the device may still be restarting after the commit. A failed
    // read gives an empty serial number or the unknown year, and the loop tries again.
    for (int comparison = 0; comparison < productionReadBackComparisons; ++comparison) {
        serialNumber = readSerialNumber();
        qSleepWhileProcessingEvents(productionReadBackPauseMs);
        productionYear = readRegisterOr(DeviceRegister::productionYear, DeviceRegister::unknownProductionYear);
        qSleepWhileProcessingEvents(productionReadBackPauseMs);
        if (serialNumber == expected && productionYear == year)
            return true;
    }
    // When every comparison fails, the cached serialNumber and productionYear keep the last values
    // read, which may be empty or unknown.
    return false;
}

} // namespace Gripper
