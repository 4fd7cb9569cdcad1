/*
 * Gives a device register access and identity over a shared transport. modbusReadRegisters and
 * modbusWriteRegisters forward to the transport with the slave id and record each outcome as the
 * device error. The identity getters cache the firmware version, serial number and production year
 * read through them, at addresses taken from the model. getModel and
 * setSerialNumberAndProductionYear call refreshModel, which may read the firmware version first;
 * the other reads use the model as it stands.
 */
#include "VKAbstractDeviceBase.h"

#include "devicebase/DeviceIdentity.h"
#include "devicebase/DeviceRegisters.h"
#include "qt/EventLoopWaits.h"

#include <QMetaEnum>
#include <algorithm>

namespace {

constexpr int serialNumberDigits = 5;
constexpr int serialNumberPrefixLength = 4;
constexpr int productionReadBackPasses = 50;
constexpr int productionReadBackPauseMs = 50;

// Pads to at least five digits: 42 gives 00042, and a number above 99999 keeps all its digits.
QString paddedSerialNumber(quint32 number)
{
    return QStringLiteral("%1").arg(number, serialNumberDigits, 10, QLatin1Char('0'));
}

} // namespace

// Only the low byte of slaveId is kept.
VKAbstractDeviceBase::VKAbstractDeviceBase(VKModbusAbstract& transport, quint16 slaveId, QObject* parent)
    : QObject(parent), modbus(transport), slaveId(static_cast<quint8>(slaveId))
{
}

VKAbstractDeviceBase::~VKAbstractDeviceBase() = default;

bool VKAbstractDeviceBase::updateInput()
{
    return true;
}

bool VKAbstractDeviceBase::updateOutput()
{
    return true;
}

QString VKAbstractDeviceBase::getBootloaderVersion()
{
    return {};
}

int VKAbstractDeviceBase::getDeviceType()
{
    return 2;
}

quint8 VKAbstractDeviceBase::getSlaveID() const
{
    return slaveId;
}

bool VKAbstractDeviceBase::isConnected() const
{
    return modbus.isConnected();
}

QString VKAbstractDeviceBase::errorString() const
{
    // Gives the enum key name, such as CommunicationError, from Qt's meta-object data.
    return QString::fromLatin1(QMetaEnum::fromType<VKDeviceError>().valueToKey(lastError));
}

void VKAbstractDeviceBase::setError(VKDeviceError error)
{
    lastError = error;
    emit errorOccurred(error);
}

void VKAbstractDeviceBase::clearError()
{
    lastError = NoError;
    modbus.clearError();
}

QVector<quint16> VKAbstractDeviceBase::modbusReadRegisters(quint16 address, quint16 count)
{
    const QVector<quint16> values = modbus.readRegisters(slaveId, address, count);
    // A short read, an empty one included, counts as CommunicationError. Every call emits
    // errorOccurred, NoError included.
    setError(values.size() < count ? CommunicationError : NoError);
    return values;
}

bool VKAbstractDeviceBase::modbusWriteRegisters(quint16 address, QVector<quint16> values)
{
    const bool written = modbus.writeRegisters(slaveId, address, values);
    setError(written ? NoError : CommunicationError);
    return written;
}

void VKAbstractDeviceBase::setModel(VKDeviceModel newModel)
{
    model = newModel;
}

VKDeviceModel VKAbstractDeviceBase::getModel()
{
    // May read the firmware version over the bus when the model is still unknown.
    refreshModel();
    return model;
}

void VKAbstractDeviceBase::refreshModel()
{
    // A known model is kept, even one set with setModel.
    if (model == UnknownDeviceModel)
        model = getModel(getFirmwareVersion());
}

VKDeviceModel VKAbstractDeviceBase::getModel(const QString& firmwareVersion)
{
    return VKDeviceModels::modelOfFirmwareVersion(firmwareVersion);
}

quint16 VKAbstractDeviceBase::getSerialNumberRegisterAddress(VKDeviceModel model)
{
    return VKDeviceModels::identityAddresses(model).serialNumber;
}

quint16 VKAbstractDeviceBase::getProductionYearRegisterAddress(VKDeviceModel model)
{
    return VKDeviceModels::identityAddresses(model).productionYear;
}

quint16 VKAbstractDeviceBase::getFirmwareRegisterAddress(VKDeviceModel model)
{
    return VKDeviceModels::identityAddresses(model).firmwareVersion;
}

bool VKAbstractDeviceBase::refreshFirmwareVersion()
{
    if (!isConnected())
        return false;
    const QVector<quint16> registers =
        modbusReadRegisters(getFirmwareRegisterAddress(model), Gripper::DeviceRegister::firmwareVersionCount);
    if (registers.size() < Gripper::DeviceRegister::firmwareVersionCount) {
        // Cleared so that getFirmwareVersion reads again next time instead of returning an old
        // text.
        firmwareVersion.clear();
        return false;
    }
    firmwareVersion = Gripper::DeviceIdentity::firmwareVersionText(registers);
    return true;
}

QString VKAbstractDeviceBase::getFirmwareVersion()
{
    // An empty cache means unread or failed, so a failed read is retried on every call.
    if (firmwareVersion.isEmpty())
        refreshFirmwareVersion();
    return firmwareVersion;
}

QString VKAbstractDeviceBase::forceGetSerialNumber(quint16 address)
{
    if (!isConnected())
        return {};
    const QVector<quint16> registers = modbusReadRegisters(address, Gripper::DeviceRegister::serialNumberCount);
    // All-zero registers count as no serial number and give an empty string.
    if (registers.size() != Gripper::DeviceRegister::serialNumberCount
        || std::all_of(registers.cbegin(), registers.cend(), [](quint16 word) { return word == 0; }))
        return {};
    QString prefix =
        Gripper::DeviceIdentity::registerCharacters(registers, serialNumberPrefixLength) + QLatin1Char('-');
    // Zero characters from unfilled registers are dropped before trimming.
    prefix.remove(QChar(0));
    // Registers 3 and 2 form the number, high word first: registers[2] = 42 and registers[3] = 0
    // give 00042.
    return prefix.trimmed() + paddedSerialNumber(static_cast<quint32>(registers[3]) << 16 | registers[2]);
}

QString VKAbstractDeviceBase::getSerialNumber(bool force)
{
    // A failed read caches the empty string, so it is tried again on the next call.
    if (serialNumber.isEmpty() || force)
        serialNumber = forceGetSerialNumber(getSerialNumberRegisterAddress(model));
    return serialNumber;
}

quint16 VKAbstractDeviceBase::forceGetProductionYear()
{
    const QVector<quint16> registers = modbusReadRegisters(getProductionYearRegisterAddress(model), 1);
    // A failed read keeps the previous year.
    if (!registers.isEmpty())
        productionYear = registers.first();
    return productionYear;
}

quint16 VKAbstractDeviceBase::getProductionYear()
{
    // 0 stands for unread, so a device that holds year 0 is read on every call.
    return productionYear != 0 ? productionYear : forceGetProductionYear();
}

bool VKAbstractDeviceBase::setSerialNumberAndProductionYear(QString prefix, unsigned int number, quint16 year)
{
    refreshModel();
    const quint16 serialAddress = getSerialNumberRegisterAddress(model);
    // The serial number goes first, then the year, then the commit; each failed write stops here.
    if (!modbusWriteRegisters(serialAddress, Gripper::DeviceIdentity::serialNumberRegisters(prefix, number)))
        return false;
    if (!modbusWriteRegisters(getProductionYearRegisterAddress(model), {year}))
        return false;
    // The device may restart to commit, before it answers.
    if (model != DeviceModelVEX
        && !modbusWriteRegisters(Gripper::DeviceRegister::productionCommit,
                                 {Gripper::DeviceRegister::commitProduction})
        && modbus.error() != VKModbusAbstract::TimeoutError)
        return false;
    // This is the text forceGetSerialNumber returns when the write took hold, built from the
    // prefix as writtenPrefix gives it.
    const QString expected =
        Gripper::DeviceIdentity::writtenPrefix(prefix) + QLatin1Char('-') + paddedSerialNumber(number);
    // Up to 50 passes with a 50 ms pause, about 2.5 s plus the reads. The pause comes before the
    // check, so even a first-pass match waits 50 ms.
    for (int pass = 0; pass < productionReadBackPasses; ++pass) {
        const QString readSerialNumber = forceGetSerialNumber(serialAddress);
        const quint16 readYear = forceGetProductionYear();
        qSleepWhileProcessingEvents(productionReadBackPauseMs);
        if (readSerialNumber == expected && readYear == year) {
            // Only the serial number is cached here; forceGetProductionYear has already stored the
            // year.
            serialNumber = expected;
            return true;
        }
    }
    return false;
}
