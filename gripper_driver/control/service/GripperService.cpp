/*
 * Implements the single entry point the front-ends use to drive grippers over a GripperList, a
 * GripperSignalWaiter and an owned firmware-upgrade service. List and bus calls are forwarded to
 * the list, with scans refused during a reconnection and pause requests refused during a
 * bootloader procedure. disconnectAndPause records the port and the discovered ids in
 * reconnectionInfo; performReconnection, jumpToBootloader and upgradeFirmware read that record and
 * clear it once a reconnection ends. Per-gripper requests and reads look the gripper up by id and
 * call its setters or getters. Echo waits poll the gripper while blocking the thread, and
 * activation waits go through the signal waiter, which processes events.
 */
#include "GripperService.h"

#include "GripperInBootloaderNotFoundException.h"
#include "GripperNotFoundException.h"
#include "GripperUnitConversions.h"
#include "InvalidGripperModeException.h"
#include "TimeoutException.h"
#include "kbx/ScopedCount.h"
#include "list/GripperList.h"
#include "upgrade/GripperFirmwareUpgradeService.h"

#include <QDebug>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace Gripper {

namespace {

using namespace std::chrono_literals;

// Applies to each single activation or deactivation. With deactivateFirst and three grippers,
// activateAndWait may wait up to 6 waits of 6 s, 36 s in all.
constexpr std::chrono::milliseconds activationTimeout = 6000ms;
// How long triggerAutoRelease leaves the auto-release request cleared before setting it again.
constexpr std::chrono::milliseconds autoReleasePulse = 100ms;
// Sleep between echo checks in requestAndWaitForEcho; it blocks the calling thread.
constexpr unsigned long echoPollMs = 10;
// With a 10 ms poll, an open or close waits through roughly 100 rounds before it throws.
constexpr int openCloseTimeoutMs = 1000;
// The two ends of the quint8 position scale, used by setGripperOpen and setGripperClose.
constexpr quint8 openPosition = 0;
constexpr quint8 closedPosition = 255;
// The gripper stores peak current in steps of 10 mA, so 600 mA is written as 60.
constexpr quint16 milliamperesPerStep = 10;
// A bus with zero or one discovered gripper gets 600 mA; two or more get 450 mA each (stored as
// 45).
constexpr quint16 peakCurrentOfOneGripper = 600;
constexpr quint16 peakCurrentOfSeveralGrippers = 450;

// Copies the ids so the caller walks a list that later list changes cannot alter.
std::vector<quint8> toVector(const QVector<quint8>& ids)
{
    return std::vector<quint8>(ids.begin(), ids.end());
}

bool contains(const std::vector<quint8>& ids, quint8 id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// The upgrade service is owned and must not be null: isFirmwareUpgrading and
// isBootloaderProcedureRunning call it without a check.
GripperService::GripperService(const std::shared_ptr<GripperList>& gripperList,
                               const std::shared_ptr<GripperSignalWaiter>& gripperSignalWaiter,
                               std::unique_ptr<GripperFirmwareUpgradeService>&& firmwareUpgradeService)
    : gripperList(gripperList),
      gripperSignalWaiter(gripperSignalWaiter),
      firmwareUpgradeService(std::move(firmwareUpgradeService))
{
}

// Defined here, where the forward-declared GripperReconnectionInfo and
// GripperFirmwareUpgradeService are complete, because a unique_ptr needs the complete type to
// destroy its object.
GripperService::~GripperService() = default;

// --- list and bus ---------------------------------------------------------------

bool GripperService::requestBlockingScan() const
{
    // runReconnection sets reconnecting while it waits, so a scan that re-enters through event
    // processing is refused instead of racing the forced reconnection.
    if (reconnecting) {
        qWarning() << "Blocking scan request rejected as a reconnection is currently in progress";
        return false;
    }
    return gripperList->requestBlockingScan();
}

void GripperService::requestScan() const
{
    if (reconnecting) {
        qWarning() << "Scan request rejected as a reconnection is currently in progress";
        return;
    }
    gripperList->requestScan();
}

// Forwarded without the reconnection check that the other two scan calls make.
bool GripperService::requestScanPort(const QString& portName) const
{
    return gripperList->requestScanPort(portName);
}

// Both ids are cast to quint8, so 257 addresses id 1.
bool GripperService::updateGripperSlaveId(int oldId, int newId) const
{
    return gripperList->updateGripperSlaveId(static_cast<quint8>(oldId), static_cast<quint8>(newId));
}

void GripperService::setPauseAllInteractions(bool pause) const
{
    // A jump needs the list paused and off the port until it has ended.
    if (isBootloaderProcedureRunning()) {
        qInfo() << "Pause request ignored as a bootloader jump or a firmware upgrade is in progress";
        return;
    }
    gripperList->setPauseAllInteractions(pause);
}

void GripperService::setAutoScanEnabled(bool enabled) const
{
    gripperList->setAutoScanEnabled(enabled);
}

void GripperService::setConsiderToolPort(bool consider) const
{
    gripperList->setConsiderToolPort(consider);
}

void GripperService::setThrottled(bool throttled) const
{
    gripperList->setThrottled(throttled);
}

QVector<quint8> GripperService::getDiscoveredSlaveIds() const
{
    return gripperList->getDiscoveredSlaveIds();
}

bool GripperService::isGripperConnected(int slaveId) const
{
    return gripperList->isGripperConnected(static_cast<quint8>(slaveId));
}

QString GripperService::getPrintableState() const
{
    // The list's printable state is converted byte-for-byte as Latin-1.
    return QString::fromLatin1(gripperList->getPrintableState());
}

bool GripperService::isFirmwareUpgrading() const
{
    return firmwareUpgradeService->isUpgrading();
}

bool GripperService::isGripperDisconnectedAndPaused() const
{
    // True from a disconnectAndPause on a connected bus, or from the start of a reconnection,
    // until that reconnection ends or fails.
    return reconnectionInfo != nullptr;
}

void GripperService::disconnectAndPause()
{
    // On a bus that is not connected, any earlier record stays as it was, and the list is still
    // paused and disconnected below.
    if (gripperList->isModbusConnected()) {
        reconnectionInfo = std::make_unique<GripperReconnectionInfo>();
        reconnectionInfo->portName = gripperList->getModbusName();
        // The ids discovered at this moment become the grippers a later reconnection waits for.
        reconnectionInfo->expectedSlaveIds = toVector(gripperList->getDiscoveredSlaveIds());
    }
    // Paused first, so that no discovery takes the port back between the
    // disconnection and the pause; the list closes the bus while paused.
    gripperList->setPauseAllInteractions(true);
    gripperList->disconnectFromDevice();
}

bool GripperService::reconnectAndResume(const std::vector<quint8>& slaveIds)
{
    // The list would take the port back from the bootloader and its tool.
    if (isBootloaderProcedureRunning()) {
        qWarning() << "Reconnection request rejected as a bootloader jump or a firmware upgrade is in progress";
        return false;
    }
    return runReconnection(slaveIds);
}

// Lets jumpToBootloader reconnect while its own procedure count would make reconnectAndResume
// refuse.
bool GripperService::runReconnection(const std::vector<quint8>& slaveIds)
{
    qInfo() << "Performing reconnection...";
    // A reconnection may be asked for again while this one waits.
    const bool reconnectingBefore = reconnecting;
    reconnecting = true;
    bool result = false;
    try {
        result = performReconnection(slaveIds);
    } catch (const std::exception& e) {
        qWarning() << "Error while reconnecting grippers: " << e.what();
        // The list was resumed: the service must not go on claiming it paused.
        reconnectionInfo.reset();
        result = false;
    }
    // Logged after failures as well as successes.
    qInfo() << "Reconnecting completed!";
    reconnecting = reconnectingBefore;
    return result;
}

// Without a record, one is made with an empty port name (any port) and the given ids, empty
// meaning any gripper.
bool GripperService::performReconnection(const std::vector<quint8>& slaveIds)
{
    if (!reconnectionInfo) {
        qInfo() << "Reconnecting was called before disconnect was called. Performing a normal blocking scan until at "
                   "least a gripper is found, then all grippers will be activated...";
        reconnectionInfo = std::make_unique<GripperReconnectionInfo>();
        reconnectionInfo->expectedSlaveIds = slaveIds;
    }
    // A non-empty list overrides the ids recorded at disconnection. For example, a record of {1,
    // 2} with reconnectAndResume({3}) waits only for gripper 3.
    if (!slaveIds.empty())
        reconnectionInfo->expectedSlaveIds = slaveIds;
    // Calls made during the wait may replace or drop the service's info.
    const GripperReconnectionInfo info = *reconnectionInfo;
    try {
        // On timeout the forced reconnection is cancelled and the record dropped, so
        // isGripperDisconnectedAndPaused turns false and a later call starts from a plain scan.
        gripperList->unpauseAndForceReconnection(info);
    } catch (const TimeoutException& e) {
        qInfo() << "An operation during reconnection did not complete in the allowed timeout: " << e.what();
        gripperList->cancelForceReconnection();
        reconnectionInfo.reset();
        return false;
    }
    qInfo() << "Reconnection: Gripper list unpaused and reconnected. Will activate.";
    // Activation timeouts are only logged inside activateAndWait and do not change the value
    // returned here.
    activateAndWait(info.expectedSlaveIds, false);
    reconnectionInfo.reset();
    return true;
}

// Order: refuse if busy, count this procedure, disconnect and record the bus, then jump only a
// gripper that was discovered at disconnection.
bool GripperService::jumpToBootloader(int slaveId)
{
    // A second jump would replace the transport and the gripper under the first.
    if (isBootloaderProcedureRunning()) {
        qWarning() << "Jumping gripper with slaveId" << slaveId
                   << " to bootloader refused as a jump or an upgrade is in progress";
        return false;
    }
    // Counts this call in bootloaderProcedures for the rest of the function. That counter is what
    // isBootloaderProcedureRunning and upgradeFirmware test.
    const kbx::ScopedCount<int> procedure(bootloaderProcedures);
    disconnectAndPause();
    const quint8 id = static_cast<quint8>(slaveId);
    // Checked against the ids recorded by the disconnectAndPause just above, so only a gripper
    // present on the connected bus can be jumped.
    if (isInReconnectionInfo(id)) {
        // The jump processes events: a reconnection asked for meanwhile may drop the info.
        const QString portName = reconnectionInfo->portName;
        return firmwareUpgradeService->jumpGripperToBootloader(id, portName);
    }
    // The id was not on the bus, so the list is reconnected with the recorded ids. The result is
    // false even when the reconnection succeeds.
    runReconnection({});
    qInfo() << "Jumping gripper with slaveId" << slaveId << " to bootloader failed.";
    return false;
}

// Requires the record left by a jump. Without a record, GripperInBootloaderNotFoundException is
// thrown; an id outside it gets GripperNotFoundException. Both are thrown before any refusal
// check.
bool GripperService::upgradeFirmware(int slaveId)
{
    if (!reconnectionInfo)
        throw GripperInBootloaderNotFoundException(slaveId);
    if (!isInReconnectionInfo(static_cast<quint8>(slaveId)))
        throw GripperNotFoundException(slaveId);
    // The upgrade service refuses a second upgrade while its tool runs; this
    // also refuses one while a jump or the start of an upgrade waits.
    if (bootloaderProcedures > 0) {
        qWarning() << "Upgrading gripper with slaveId" << slaveId << "refused as a jump or an upgrade is in progress";
        return false;
    }
    const kbx::ScopedCount<int> procedure(bootloaderProcedures);
    return firmwareUpgradeService->upgradeGripperFirmware(static_cast<quint8>(slaveId));
}

// False when there is no record, whatever the id.
bool GripperService::isInReconnectionInfo(quint8 slaveId) const
{
    return reconnectionInfo && contains(reconnectionInfo->expectedSlaveIds, slaveId);
}

// Counts this service's own jumps and upgrades and also any upgrade the upgrade service reports.
bool GripperService::isBootloaderProcedureRunning() const
{
    return bootloaderProcedures > 0 || firmwareUpgradeService->isUpgrading();
}

// --- requests of one gripper ----------------------------------------------------

std::shared_ptr<VK2FingerGripper> GripperService::getGripper(int slaveId) const
{
    // The id is taken modulo 256 by the cast; an unknown id throws GripperNotFoundException here,
    // before any request changes.
    return gripperList->getGripperFromSlaveId(static_cast<quint8>(slaveId));
}

// Calls one of two member functions through member pointers. For example, setLedRed(4, true) calls
// setLedRed on gripper 4, and false calls clearLedRed.
void GripperService::setOrClear(int slaveId, bool on, GripperCall set, GripperCall clear) const
{
    const auto gripper = getGripper(slaveId);
    ((*gripper).*(on ? set : clear))();
}

void GripperService::setActivate(int slaveId, bool on) const
{
    const auto gripper = getGripper(slaveId);
    // Auto-release is cleared before the activation bit in either direction, the same order
    // activateSingleGripper uses.
    gripper->clearAutoReleaseRequest();
    if (on)
        gripper->setActivateRequest();
    else
        gripper->clearActivateRequest();
}

void GripperService::setGotoRequest(int slaveId, bool on) const
{
    setOrClear(slaveId, on, &VK2FingerGripper::setGoToRequest, &VK2FingerGripper::clearGoToRequest);
}

void GripperService::setAutoReleaseRequest(int slaveId, bool on) const
{
    setOrClear(slaveId, on, &VK2FingerGripper::setAutoReleaseRequest, &VK2FingerGripper::clearAutoReleaseRequest);
}

void GripperService::setAutoReleaseDirectionRequest(int slaveId, bool on) const
{
    setOrClear(slaveId, on, &VK2FingerGripper::setAutoReleaseDirectionRequest,
               &VK2FingerGripper::clearAutoReleaseDirectionRequest);
}

void GripperService::setLedBypass(int slaveId, bool on) const
{
    setOrClear(slaveId, on, &VK2FingerGripper::setLedBypass, &VK2FingerGripper::clearLedBypass);
}

void GripperService::setLedGreen(int slaveId, bool on) const
{
    setOrClear(slaveId, on, &VK2FingerGripper::setLedGreen, &VK2FingerGripper::clearLedGreen);
}

void GripperService::setLedRed(int slaveId, bool on) const
{
    setOrClear(slaveId, on, &VK2FingerGripper::setLedRed, &VK2FingerGripper::clearLedRed);
}

void GripperService::setLedBlue(int slaveId, bool on) const
{
    setOrClear(slaveId, on, &VK2FingerGripper::setLedBlue, &VK2FingerGripper::clearLedBlue);
}

void GripperService::setGripperModeRequest(int slaveId, quint8 mode) const
{
    const auto gripper = getGripper(slaveId);
    // The gripper is looked up before the mode is checked, so an unknown id throws
    // GripperNotFoundException even for an invalid mode. Only 0 (manual) and 1 (automatic) are
    // accepted.
    if (mode == 0)
        gripper->setGripperModeManual();
    else if (mode == 1)
        gripper->setGripperModeAutomatic();
    else
        throw InvalidGripperModeException(mode);
}

void GripperService::setPositionRequest(int slaveId, quint8 position) const
{
    getGripper(slaveId)->setPositionRequest(position);
}

void GripperService::setSpeedRequest(int slaveId, int speed) const
{
    // Truncated to quint8, so 300 becomes 44.
    getGripper(slaveId)->setSpeedRequest(static_cast<quint8>(speed));
}

void GripperService::setForceRequest(int slaveId, int force) const
{
    getGripper(slaveId)->setForceRequest(static_cast<quint8>(force));
}

void GripperService::setMaxPeakSupplyCurrentLegacy(int slaveId, quint8 value) const
{
    // Written as given, already in 10 mA steps.
    getGripper(slaveId)->setMaxPeakSupplyCurrent(value);
}

void GripperService::setMaxPeakSupplyCurrent(int slaveId, quint16 milliamperes) const
{
    // Integer division truncates: 605 mA gives 60, and 2560 mA gives 256, which the cast turns
    // into 0.
    getGripper(slaveId)->setMaxPeakSupplyCurrent(static_cast<quint8>(milliamperes / milliamperesPerStep));
}

// Order: activate, set the direction, clear auto-release, wait with events processed, then set
// auto-release. The request goes from cleared to set at least 100 ms apart.
void GripperService::triggerAutoRelease(int slaveId, bool direction) const
{
    getGripper(slaveId)->setActivateRequest();
    setAutoReleaseDirectionRequest(slaveId, direction);
    setAutoReleaseRequest(slaveId, false);
    gripperSignalWaiter->waitWhileProcessingEvents(autoReleasePulse);
    setAutoReleaseRequest(slaveId, true);
}

// --- requests of several grippers -------------------------------------------------

void GripperService::setSpeedNormRequest(const std::vector<quint8>& slaveIds, float percent) const
{
    // Converted once for all ids; setSpeedRequest then truncates the value to quint8.
    const quint16 raw = findGripperScaledValueFromPercentageNorm(percent);
    for (quint8 id : slaveIds)
        setSpeedRequest(id, raw);
}

void GripperService::setForceNormRequest(const std::vector<quint8>& slaveIds, float percent) const
{
    const quint16 raw = findGripperScaledValueFromPercentageNorm(percent);
    for (quint8 id : slaveIds)
        setForceRequest(id, raw);
}

void GripperService::setMaxPeakSupplyCurrentOnAllGrippers(bool on) const
{
    // Read once, so grippers discovered during the loop are not set and the current matches the
    // count seen here. Turning it off writes 0 to every gripper.
    const QVector<quint8> ids = getDiscoveredSlaveIds();
    quint16 current = 0;
    if (on)
        current = ids.size() < 2 ? peakCurrentOfOneGripper : peakCurrentOfSeveralGrippers;
    for (quint8 id : ids)
        setMaxPeakSupplyCurrent(id, current);
}

// --- reads of one gripper -------------------------------------------------------

template <typename Value>
Value GripperService::read(int slaveId, Value (VK2FingerGripper::*getter)() const) const
{
    // Holds the shared_ptr for the call, then calls the getter through the member pointer.
    const auto gripper = getGripper(slaveId);
    return ((*gripper).*getter)();
}

quint8 GripperService::getActivationEcho(int slaveId) const
{
    // Any non-zero echo is reported as 1.
    return read(slaveId, &VK2FingerGripper::getActivateEcho) ? 1 : 0;
}

bool GripperService::isActivated(int slaveId) const
{
    return getActivationEcho(slaveId) != 0;
}

quint8 GripperService::getGripperModeEcho(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getGripperModeEcho);
}

quint8 GripperService::getGoToEcho(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getGoToEcho);
}

quint8 GripperService::getStatus(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getStatus);
}

quint8 GripperService::getVacuumStatus(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getVacuumStatus);
}

quint8 GripperService::getObjectFlag(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getObjectFlag);
}

quint8 GripperService::getFaultFlag(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getFaultFlag);
}

bool GripperService::isObjectDetected(int slaveId) const
{
    const quint8 flag = getObjectFlag(slaveId);
    // Object flags 1 and 2 count as detected; 0, 3 and any other value do not.
    return flag == 1 || flag == 2;
}

quint8 GripperService::getLedBypass(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getLedBypass);
}

quint8 GripperService::getLedGreen(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getLedGreen);
}

quint8 GripperService::getLedRed(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getLedRed);
}

quint8 GripperService::getLedBlue(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getLedBlue);
}

quint8 GripperService::getMaxPeakSupplyCurrent(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getMaxPeakSupplyCurrent);
}

quint8 GripperService::getSpeedRequest(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getSpeedRequest);
}

quint8 GripperService::getForceRequest(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getForceRequest);
}

quint8 GripperService::getPositionRequestEcho(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getPositionRequestEcho);
}

quint8 GripperService::getPosition(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getPosition);
}

quint8 GripperService::getMotorCurrent(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getMotorCurrent);
}

quint32 GripperService::getNumberOfCycles(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getNumberOfCycles);
}

quint32 GripperService::getNumberOfSecondsPumpIsOn(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getNumberOfSecondsPumpIsOn);
}

quint32 GripperService::getNumberOfPumpActivations(int slaveId) const
{
    return read(slaveId, &VK2FingerGripper::getNumberOfPumpActivations);
}

QString GripperService::getSerialNumber(int slaveId) const
{
    return getGripper(slaveId)->getSerialNumber();
}

QString GripperService::getFirmwareVersion(int slaveId) const
{
    return getGripper(slaveId)->getFirmwareVersion();
}

quint16 GripperService::getProductionYear(int slaveId) const
{
    return getGripper(slaveId)->getProductionYear();
}

quint16 GripperService::getModelNumber(int slaveId) const
{
    return getGripper(slaveId)->getModelNumber();
}

float GripperService::findPositionInGivenUnit(int slaveId, Unit unit, const GripperLimits& limits) const
{
    const quint8 raw = getPosition(slaveId);
    // Millimetres come from the limits; inches divide the millimetre value by millimetersPerInch.
    switch (unit) {
    case Percent:
        return findPercentageNormFromGripperValue(raw);
    case Millimeter:
        return findMillimeterValueFromScaledGripperValue(raw, limits);
    case Inch:
        return findMillimeterValueFromScaledGripperValue(raw, limits) / millimetersPerInch;
    }
    // Reached only for a unit value outside the three cases.
    return 0.0f;
}

// --- requests that wait for their echo --------------------------------------------

void GripperService::requestAndWaitForEcho(const std::function<void()>& request, const std::function<bool()>& isEchoed,
                                           int timeoutMs, const char* message) const
{
    // The request is written once before the first check, and the timeout is tested only after a
    // failed check. A 0 ms timeout therefore still checks once, then throws.
    request();
    const auto start = std::chrono::steady_clock::now();
    while (!isEchoed()) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (elapsed.count() >= timeoutMs)
            throw TimeoutException(message);
        // The list thread may have written an older value meanwhile.
        request();
        QThread::msleep(echoPollMs);
    }
}

void GripperService::setGotoAndWaitUntilSet(int slaveId, bool on, int timeoutMs) const
{
    const auto gripper = getGripper(slaveId);
    // The lambdas capture by reference; that holds because requestAndWaitForEcho returns before
    // this frame ends.
    requestAndWaitForEcho([&] { on ? gripper->setGoToRequest() : gripper->clearGoToRequest(); },
                          [&] { return gripper->getGoToEcho() == (on ? 1 : 0); }, timeoutMs,
                          "Timeout while waiting for gripper to match goto request");
}

void GripperService::setPositionRequestAndWaitUntilSet(quint8 slaveId, quint8 position, int timeoutMs) const
{
    const auto gripper = getGripper(slaveId);
    requestAndWaitForEcho([&] { gripper->setPositionRequest(position); },
                          [&] { return gripper->getPositionRequestEcho() == position; }, timeoutMs,
                          "Timeout while waiting for gripper to match position request");
}

void GripperService::setGripperOpen(int slaveId) const
{
    // The position echo is confirmed before goto is set, so goto acts on the new target. Goto
    // itself is set without waiting for its echo.
    setPositionRequestAndWaitUntilSet(static_cast<quint8>(slaveId), openPosition, openCloseTimeoutMs);
    setGotoRequest(slaveId, true);
}

void GripperService::setGripperClose(int slaveId) const
{
    setPositionRequestAndWaitUntilSet(static_cast<quint8>(slaveId), closedPosition, openCloseTimeoutMs);
    setGotoRequest(slaveId, true);
}

quint8 GripperService::rawPositionInUnit(float value, Unit unit, const GripperLimits& limits) const
{
    switch (unit) {
    case Percent:
        // The percent scale value is truncated to quint8 here.
        return static_cast<quint8>(findGripperScaledValueFromPercentageNorm(value));
    case Millimeter:
        return getGripperScaledValueFromValueInMm(value, limits);
    case Inch:
        return getGripperScaledValueFromValueInMm(value * millimetersPerInch, limits);
    }
    return 0;
}

void GripperService::moveGripperToPosition(const std::vector<quint8>& slaveIds, float value, Unit unit,
                                           const std::vector<GripperLimits>& limits, int timeoutMs) const
{
    // Checked before the first request, so a short limits list changes no gripper.
    if (limits.size() < slaveIds.size())
        throw std::out_of_range("moveGripperToPosition: fewer gripper limits than slave ids");
    // Each id uses the limits entry at the same index. A timeout on a later id leaves earlier ids
    // with a new position request but no goto.
    for (size_t i = 0; i < slaveIds.size(); ++i)
        setPositionRequestAndWaitUntilSet(slaveIds[i], rawPositionInUnit(value, unit, limits[i]), timeoutMs);
    // Goto is set only after every position is confirmed, so all the grippers get their goto in
    // one loop.
    for (quint8 id : slaveIds)
        setGotoRequest(id, true);
}

// --- activation -----------------------------------------------------------------

void GripperService::requestAndWaitForGripperSignal(const std::shared_ptr<VK2FingerGripper>& gripper,
                                                    const std::function<void()>& request, GripperCall signal,
                                                    const char* timeoutText)
{
    // A true return from the waiter is treated as a timeout. The request is handed to the waiter,
    // which issues it while it waits for the signal.
    if (gripperSignalWaiter->waitForGripperSignalWhileProcessingEvents(gripper.get(), signal, activationTimeout,
                                                                       request))
        throw TimeoutException("Timeout while waiting for gripper with ID " + std::to_string(gripper->getSlaveId()) +
                               timeoutText);
}

void GripperService::activateSingleGripper(const std::shared_ptr<VK2FingerGripper>& gripper)
{
    const int slaveId = gripper->getSlaveId();
    qInfo() << "GripperService: Requesting gripper with ID  " << slaveId << " to activate...";
    // Captures the shared_ptr by reference; valid because the wait finishes inside this call.
    const auto request = [&gripper] {
        gripper->clearAutoReleaseRequest();
        gripper->setActivateRequest();
    };
    requestAndWaitForGripperSignal(gripper, request, &VK2FingerGripper::gripperActivated, "to be activated");
    qInfo() << "GripperService: Gripper with ID  " << slaveId << " confirmed its activation!";
}

void GripperService::deactivateSingleGripper(const std::shared_ptr<VK2FingerGripper>& gripper)
{
    const auto request = [&gripper] {
        gripper->clearAutoReleaseRequest();
        gripper->clearActivateRequest();
    };
    requestAndWaitForGripperSignal(gripper, request, &VK2FingerGripper::gripperDeactivated, "to be deactivated");
}

bool GripperService::applyActivationParameterOnSingleGripper(const QString& operationName,
                                                             const std::vector<quint8>& slaveIds,
                                                             const GripperAction& action)
{
    // An empty list means the ids discovered at this moment, copied once.
    std::vector<quint8> ids = slaveIds;
    if (ids.empty())
        ids = toVector(getDiscoveredSlaveIds());
    bool result = true;
    for (quint8 id : ids) {
        // The lookup is outside the try, so GripperNotFoundException stops the loop and leaves
        // later grippers untouched. A TimeoutException only marks the result false and moves to
        // the next gripper.
        const auto gripper = getGripper(id);
        try {
            action(gripper);
        } catch (const TimeoutException& e) {
            qWarning() << e.what();
            result = false;
        }
    }
    if (!result)
        qWarning() << "Gripper(s) " << operationName << " completed."
                   << " Some gripper could not be " << operationName << " properly in the allowed time";
    return result;
}

bool GripperService::activateAndWait(const std::vector<quint8>& slaveIds, bool deactivateFirst)
{
    // With deactivateFirst, a deactivation timeout skips that gripper's activation.
    return applyActivationParameterOnSingleGripper(QStringLiteral("activateAndWait"), slaveIds, [&](const auto& gripper) {
        if (deactivateFirst)
            deactivateSingleGripper(gripper);
        activateSingleGripper(gripper);
    });
}

bool GripperService::activateIfRequiredAndWait(const std::vector<quint8>& slaveIds)
{
    return applyActivationParameterOnSingleGripper(QStringLiteral("activateIfRequiredAndWait"), slaveIds,
                                                   [&](const auto& gripper) {
                                                       // Skips the wait for grippers whose activation echo
                                                       // is already non-zero.
                                                       if (!gripper->getActivateEcho())
                                                           activateSingleGripper(gripper);
                                                   });
}

bool GripperService::deactivateAndWait(const std::vector<quint8>& slaveIds)
{
    return applyActivationParameterOnSingleGripper(QStringLiteral("deactivateAndWait"), slaveIds,
                                                   [&](const auto& gripper) { deactivateSingleGripper(gripper); });
}

// --- conversions ----------------------------------------------------------------

float GripperService::findPercentageNormFromGripperValue(int raw) const
{
    // Qualified with Gripper:: so that the free function in GripperUnitConversions is called, not
    // this member of the same name, which unqualified lookup would find first.
    return Gripper::findPercentageNormFromGripperValue(raw);
}

quint16 GripperService::findGripperScaledValueFromPercentageNorm(float percent) const
{
    return Gripper::findGripperScaledValueFromPercentageNorm(percent);
}

quint8 GripperService::getGripperScaledValueFromValueInMm(float millimeters, const GripperLimits& limits) const
{
    return Gripper::getGripperScaledValueFromValueInMm(millimeters, limits);
}

float GripperService::findMillimeterValueFromScaledGripperValue(int raw, const GripperLimits& limits) const
{
    return Gripper::findMillimeterValueFromScaledGripperValue(raw, limits);
}

quint16 GripperService::roundToNearestInteger(float value) const
{
    return Gripper::roundToNearestInteger(value);
}

} // namespace Gripper
