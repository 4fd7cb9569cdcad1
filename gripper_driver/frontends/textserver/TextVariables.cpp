/*
 * Maps each text-protocol variable name to a closure over the gripper service, with one table for
 * SET and one for GET, each built once on first use as a function-local static. applySet and
 * readGet look the name up and call its closure with the selected slave id and the parsed byte or
 * GET argument. Small factories wrap service setter and getter member-function pointers so that
 * most rows take one line; rows that need more, such as the slave-id change or the port scan, are
 * inline lambdas. A name can mean different things in the two tables: SET of the position request
 * calls setPositionRequest, while GET of the same name answers getPosition.
 */
#include "TextVariables.h"

#include "GripperNotFoundException.h"
#include "service/GripperService.h"
#include "Server.h"
#include "logging/LogText.h"

#include <QDebug>
#include <QHash>
#include <QStringList>
#include <functional>

namespace Gripper {
namespace TextVariables {

namespace {

using SetAction = std::function<SetOutcome(GripperService&, int slaveId, quint8 byte)>;
using GetAction = std::function<QString(GripperService&, int slaveId, const QString& argument)>;

// Answer for a GET of a name that has no row; readGet returns it instead of failing, so every GET
// yields some value.
const QString unknownValue = QStringLiteral("?");
// Fixed answer of the driver-version GET, served from the table and never read from a gripper.
const QString driverVersion = QStringLiteral("KMB-2.0.0");

// Turns a service call's boolean result into the pair's effect on the answer; the firmware-upgrade
// and bootloader rows use it, so their failure makes the command answer a non-acknowledge.
SetOutcome acknowledgedIf(bool accepted)
{
    return accepted ? SetOutcome::Acknowledge : SetOutcome::NotAcknowledge;
}

// A request of the selected gripper switched on by any value but 0.
SetAction onOff(void (GripperService::*setter)(int, bool) const)
{
    // The setter pointer is captured by value so the closure outlives this call. A byte of 5 calls
    // setter(slaveId, true) and a byte of 0 calls setter(slaveId, false); Unchanged leaves the
    // answer to the other pairs.
    return [setter](GripperService& service, int slaveId, quint8 byte) {
        (service.*setter)(slaveId, byte != 0);
        return SetOutcome::Unchanged;
    };
}

// For setters that take the byte as a number. Value is deduced from the member-function pointer,
// and the byte, 0 to 255, is converted implicitly to it at the call.
template <typename Value>
SetAction value(void (GripperService::*setter)(int, Value) const)
{
    return [setter](GripperService& service, int slaveId, quint8 byte) {
        (service.*setter)(slaveId, byte);
        return SetOutcome::Unchanged;
    };
}

// A switch of the whole list, not of one gripper.
SetAction listSwitch(void (GripperService::*setter)(bool) const)
{
    // The slave id is ignored because these setters act on the service as a whole, not on the
    // selected gripper.
    return [setter](GripperService& service, int, quint8 byte) {
        (service.*setter)(byte != 0);
        return SetOutcome::Unchanged;
    };
}

// C++ initializes the static once, on the first call, and keeps it for the program's life. Lookup
// is an exact hash match, so a name must equal a key character for character.
const QHash<QString, SetAction>& setTable()
{
    static const QHash<QString, SetAction> table = {
        {Server::__activateRequest, onOff(&GripperService::setActivate)},
        {Server::__gripperMode, value(&GripperService::setGripperModeRequest)},
        {Server::__goto, onOff(&GripperService::setGotoRequest)},
        {Server::__automaticReleaseRoutine, onOff(&GripperService::setAutoReleaseRequest)},
        {Server::__autoreleaseDirection, onOff(&GripperService::setAutoReleaseDirectionRequest)},
        {Server::__ledBypass, onOff(&GripperService::setLedBypass)},
        {Server::__greenLed, onOff(&GripperService::setLedGreen)},
        {Server::__redLed, onOff(&GripperService::setLedRed)},
        {Server::__blueLed, onOff(&GripperService::setLedBlue)},
        {Server::__maxPeakSupplyCurrent, value(&GripperService::setMaxPeakSupplyCurrentLegacy)},
        {Server::__positionRequest, value(&GripperService::setPositionRequest)},
        {Server::__speedRequest, value(&GripperService::setSpeedRequest)},
        {Server::__forceRequest, value(&GripperService::setForceRequest)},
        {Server::__blockingScanRequest,
         [](GripperService& service, int, quint8) {
             // The scan rows ignore both slave id and byte, so any value triggers the scan.
             service.requestBlockingScan();
             return SetOutcome::Unchanged;
         }},
        {Server::__autoScanEnabled, listSwitch(&GripperService::setAutoScanEnabled)},
        {Server::__scanRequest,
         [](GripperService& service, int, quint8) {
             service.requestScan();
             return SetOutcome::Unchanged;
         }},
        // A change that failed, timed out or was refused is no success, nor
        // one of a slave id without gripper.
        {Server::__updateGripperSlaveId,
         [](GripperService& service, int slaveId, quint8 byte) {
             // The pair's byte is the new id for the gripper selected by slaveId. A false result
             // and the not-found exception both become NotAcknowledge, so this row never lets that
             // exception reach the text server.
             try {
                 return service.updateGripperSlaveId(slaveId, byte) ? SetOutcome::Unchanged
                                                                    : SetOutcome::NotAcknowledge;
             } catch (const GripperNotFoundException&) {
                 return SetOutcome::NotAcknowledge;
             }
         }},
        {Server::__muteSerialPort, listSwitch(&GripperService::setPauseAllInteractions)},
        {Server::__considerToolPort, listSwitch(&GripperService::setConsiderToolPort)},
        {Server::__commandLoopThrottleSpeed, listSwitch(&GripperService::setThrottled)},
        {Server::__upgradeFirmware,
         [](GripperService& service, int slaveId, quint8) { return acknowledgedIf(service.upgradeFirmware(slaveId)); }},
        {Server::__bootloaderMode,
         [](GripperService& service, int slaveId, quint8) {
             return acknowledgedIf(service.jumpToBootloader(slaveId));
         }},
    };
    return table;
}

// Any numeric getter result is rendered by QString::number, so a getter returning 7 answers "7".
template <typename Value>
GetAction decimal(Value (GripperService::*getter)(int) const)
{
    return [getter](GripperService& service, int slaveId, const QString&) {
        return QString::number((service.*getter)(slaveId));
    };
}

// Right-aligns in base 10 and pads with '0' to the given width. A fault flag of 5 with width 2
// answers "05", and a position echo of 42 with width 3 answers "042"; a wider value is not cut.
GetAction zeroPadded(quint8 (GripperService::*getter)(int) const, int width)
{
    return [getter, width](GripperService& service, int slaveId, const QString&) {
        return QStringLiteral("%1").arg((service.*getter)(slaveId), width, 10, QLatin1Char('0'));
    };
}

GetAction text(QString (GripperService::*getter)(int) const)
{
    return [getter](GripperService& service, int slaveId, const QString&) { return (service.*getter)(slaveId); };
}

// The value is captured by copy, so the answer ignores the service, the slave id and the argument.
GetAction constant(const QString& value)
{
    return [value](GripperService&, int, const QString&) { return value; };
}

// A scan that found ids 1 and 9 gives "[1, 9]"; one that found none gives "[]".
QString slaveIdList(const GripperService& service)
{
    QStringList ids;
    for (const quint8 id : service.getDiscoveredSlaveIds())
        ids.append(QString::number(id));
    return QLatin1Char('[') + ids.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// "0" when grippers answer on the port, "1" when none does.
QString scanPort(const GripperService& service, const QString& portName)
{
    // The port name is logged before the scan and the found flag after it, so each SCN_PORT
    // request leaves two log lines.
    qInfo() << "SCN_PORT value :" << logging::LogText::quoted(portName);
    const bool found = service.requestScanPort(portName);
    qInfo() << "SCN_PORT answer :" << found;
    return found ? QStringLiteral("0") : QStringLiteral("1");
}

// Same one-time static as the SET table. Of all the rows, only the scan-port row reads the GET
// argument.
const QHash<QString, GetAction>& getTable()
{
    static const QHash<QString, GetAction> table = {
        {Server::__activateRequest, decimal(&GripperService::getActivationEcho)},
        {Server::__gripperMode, decimal(&GripperService::getGripperModeEcho)},
        {Server::__goto, decimal(&GripperService::getGoToEcho)},
        {Server::__status, decimal(&GripperService::getStatus)},
        {Server::__vacuumStatus, decimal(&GripperService::getVacuumStatus)},
        {Server::__objectDetected, decimal(&GripperService::getObjectFlag)},
        {Server::__fault, zeroPadded(&GripperService::getFaultFlag, 2)},
        {Server::__ledBypass, decimal(&GripperService::getLedBypass)},
        {Server::__greenLed, decimal(&GripperService::getLedGreen)},
        {Server::__redLed, decimal(&GripperService::getLedRed)},
        {Server::__blueLed, decimal(&GripperService::getLedBlue)},
        {Server::__maxPeakSupplyCurrent, decimal(&GripperService::getMaxPeakSupplyCurrent)},
        {Server::__positionRequestEcho, zeroPadded(&GripperService::getPositionRequestEcho, 3)},
        {Server::__positionRequest, decimal(&GripperService::getPosition)},
        {Server::__motorCurrent, decimal(&GripperService::getMotorCurrent)},
        {QStringLiteral("DST"), constant(QStringLiteral("0"))},
        {Server::__serialNumber, text(&GripperService::getSerialNumber)},
        {Server::__productionYear, decimal(&GripperService::getProductionYear)},
        {Server::__numberOfCycles, decimal(&GripperService::getNumberOfCycles)},
        {Server::__numberOfSecondsPumpIsOn, decimal(&GripperService::getNumberOfSecondsPumpIsOn)},
        {Server::__numberOfPumpActivations, decimal(&GripperService::getNumberOfPumpActivations)},
        {Server::__firmwareVersion, text(&GripperService::getFirmwareVersion)},
        {Server::__modelNumber, decimal(&GripperService::getModelNumber)},
        {QStringLiteral("PCO"), constant(QStringLiteral("0"))},
        {Server::__driverVersion, constant(driverVersion)},
        {Server::__speedRequest, decimal(&GripperService::getSpeedRequest)},
        {Server::__forceRequest, decimal(&GripperService::getForceRequest)},
        {Server::__printableState,
         [](GripperService& service, int, const QString&) { return service.getPrintableState(); }},
        {Server::__socketSlaveId, [](GripperService& service, int, const QString&) { return slaveIdList(service); }},
        {Server::__upgradeFirmware,
         [](GripperService& service, int, const QString&) {
             // Reports whether an upgrade is running, as "1" or "0". The SET row of the same name
             // instead starts an upgrade.
             return service.isFirmwareUpgrading() ? QStringLiteral("1") : QStringLiteral("0");
         }},
        {Server::__scanPort,
         [](GripperService& service, int, const QString& argument) { return scanPort(service, argument); }},
    };
    return table;
}

} // namespace

// A name without a row returns Unhandled and leaves the decision to the caller. Exceptions thrown
// by the service propagate unchanged, except in the slave-id row.
SetOutcome applySet(GripperService& service, const QString& variable, int slaveId, quint8 byte)
{
    // A single constFind both tests for the row and yields the closure, so there is no second hash
    // lookup.
    const auto action = setTable().constFind(variable);
    if (action == setTable().constEnd())
        return SetOutcome::Unhandled;
    return (*action)(service, slaveId, byte);
}

QString readGet(GripperService& service, const QString& variable, const QString& argument, int slaveId)
{
    // An unknown name answers "?" rather than signalling, unlike applySet's Unhandled.
    const auto action = getTable().constFind(variable);
    if (action == getTable().constEnd())
        return unknownValue;
    return (*action)(service, slaveId, argument);
}

} // namespace TextVariables
} // namespace Gripper
