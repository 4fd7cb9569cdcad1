#pragma once

#include "GripperLimits.h"
#include "GripperSignalWaiter.h"
#include "Unit.h"

#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace Gripper {

class GripperFirmwareUpgradeService;
class GripperList;
class VK2FingerGripper;
struct GripperReconnectionInfo;

// The one way the front-ends reach the grippers. A gripper is addressed by its
// slave id (taken modulo 256); an id that the list does not hold throws
// GripperNotFoundException before anything changes. The service only changes
// request values and reads echo values of gripper objects: the list thread
// moves them over the bus.
//
// Every call comes from the main thread, except the few status reads of the
// broadcast thread, which touch only the list's map and gripper objects. The
// echo waits block the calling thread; every other wait processes its events,
// so a front-end may enter the service again while one of its calls waits:
// id lists are copied before they are walked, the reconnection state is read
// afresh after each wait, and one bootloader jump or firmware upgrade runs at
// a time (a second one is refused, and so are pause and reconnection requests
// meanwhile).
class GripperService
{
public:
    GripperService(const std::shared_ptr<GripperList>& gripperList,
                   const std::shared_ptr<GripperSignalWaiter>& gripperSignalWaiter,
                   std::unique_ptr<GripperFirmwareUpgradeService>&& firmwareUpgradeService);
    virtual ~GripperService();

    // List and bus
    bool requestBlockingScan() const;
    void requestScan() const;
    bool requestScanPort(const QString& portName) const;
    // Throws GripperNotFoundException for an old id without gripper. False
    // when refused (another gripper at the new id) or when the gripper does
    // not end up answering at its new id.
    bool updateGripperSlaveId(int oldId, int newId) const;
    void setPauseAllInteractions(bool pause) const;
    void setAutoScanEnabled(bool enabled) const;
    void setConsiderToolPort(bool consider) const;
    void setThrottled(bool throttled) const;
    QVector<quint8> getDiscoveredSlaveIds() const;
    bool isGripperConnected(int slaveId) const;
    QString getPrintableState() const;
    bool isFirmwareUpgrading() const;
    bool isGripperDisconnectedAndPaused() const;
    void disconnectAndPause();
    // False, refused, while a bootloader jump or an upgrade runs.
    bool reconnectAndResume(const std::vector<quint8>& slaveIds);
    // False, refused, while another jump or an upgrade runs.
    bool jumpToBootloader(int slaveId);
    bool upgradeFirmware(int slaveId);

    // Requests of one gripper
    void setActivate(int slaveId, bool on) const;
    void setGotoRequest(int slaveId, bool on) const;
    void setAutoReleaseRequest(int slaveId, bool on) const;
    void setAutoReleaseDirectionRequest(int slaveId, bool on) const;
    void setLedBypass(int slaveId, bool on) const;
    void setLedGreen(int slaveId, bool on) const;
    void setLedRed(int slaveId, bool on) const;
    void setLedBlue(int slaveId, bool on) const;
    void setGripperModeRequest(int slaveId, quint8 mode) const;
    void setPositionRequest(int slaveId, quint8 position) const;
    void setSpeedRequest(int slaveId, int speed) const;
    void setForceRequest(int slaveId, int force) const;
    // In units of 10 mA, as the gripper stores it.
    void setMaxPeakSupplyCurrentLegacy(int slaveId, quint8 value) const;
    void setMaxPeakSupplyCurrent(int slaveId, quint16 milliamperes) const;
    void triggerAutoRelease(int slaveId, bool direction) const;

    // Requests of several grippers
    void setSpeedNormRequest(const std::vector<quint8>& slaveIds, float percent) const;
    void setForceNormRequest(const std::vector<quint8>& slaveIds, float percent) const;
    void setMaxPeakSupplyCurrentOnAllGrippers(bool on) const;

    // Reads of one gripper, without bus traffic
    quint8 getActivationEcho(int slaveId) const;
    bool isActivated(int slaveId) const;
    quint8 getGripperModeEcho(int slaveId) const;
    quint8 getGoToEcho(int slaveId) const;
    quint8 getStatus(int slaveId) const;
    quint8 getVacuumStatus(int slaveId) const;
    quint8 getObjectFlag(int slaveId) const;
    quint8 getFaultFlag(int slaveId) const;
    bool isObjectDetected(int slaveId) const;
    quint8 getLedBypass(int slaveId) const;
    quint8 getLedGreen(int slaveId) const;
    quint8 getLedRed(int slaveId) const;
    quint8 getLedBlue(int slaveId) const;
    quint8 getMaxPeakSupplyCurrent(int slaveId) const;
    quint8 getSpeedRequest(int slaveId) const;
    quint8 getForceRequest(int slaveId) const;
    quint8 getPositionRequestEcho(int slaveId) const;
    quint8 getPosition(int slaveId) const;
    quint8 getMotorCurrent(int slaveId) const;
    quint32 getNumberOfCycles(int slaveId) const;
    quint32 getNumberOfSecondsPumpIsOn(int slaveId) const;
    quint32 getNumberOfPumpActivations(int slaveId) const;
    QString getSerialNumber(int slaveId) const;
    QString getFirmwareVersion(int slaveId) const;
    quint16 getProductionYear(int slaveId) const;
    quint16 getModelNumber(int slaveId) const;
    // 0 for a unit value outside Unit.
    float findPositionInGivenUnit(int slaveId, Unit unit, const GripperLimits& limits) const;

    // Requests that wait until the gripper echoes them, blocking the calling
    // thread; TimeoutException when it does not in time.
    void setGotoAndWaitUntilSet(int slaveId, bool on, int timeoutMs) const;
    void setPositionRequestAndWaitUntilSet(quint8 slaveId, quint8 position, int timeoutMs) const;
    void setGripperOpen(int slaveId) const;
    void setGripperClose(int slaveId) const;
    // One limits entry per id, in the same order; fewer throw std::out_of_range before anything changes.
    void moveGripperToPosition(const std::vector<quint8>& slaveIds, float value, Unit unit,
                               const std::vector<GripperLimits>& limits, int timeoutMs) const;

    // Activation waits, one gripper after the other; an empty id list means
    // every gripper in service. False when a gripper did not confirm in time.
    bool activateAndWait(const std::vector<quint8>& slaveIds, bool deactivateFirst);
    bool activateIfRequiredAndWait(const std::vector<quint8>& slaveIds);
    bool deactivateAndWait(const std::vector<quint8>& slaveIds);

    // Conversions of the position scale
    float findPercentageNormFromGripperValue(int raw) const;
    quint16 findGripperScaledValueFromPercentageNorm(float percent) const;
    quint8 getGripperScaledValueFromValueInMm(float millimeters, const GripperLimits& limits) const;
    float findMillimeterValueFromScaledGripperValue(int raw, const GripperLimits& limits) const;
    quint16 roundToNearestInteger(float value) const;

private:
    using GripperAction = std::function<void(const std::shared_ptr<VK2FingerGripper>&)>;
    using GripperCall = void (VK2FingerGripper::*)();

    std::shared_ptr<VK2FingerGripper> getGripper(int slaveId) const;
    void setOrClear(int slaveId, bool on, GripperCall set, GripperCall clear) const;
    template <typename Value>
    Value read(int slaveId, Value (VK2FingerGripper::*getter)() const) const;
    // Sets the request until the echo matches it, blocking; throws TimeoutException with message.
    void requestAndWaitForEcho(const std::function<void()>& request, const std::function<bool()>& isEchoed,
                               int timeoutMs, const char* message) const;
    quint8 rawPositionInUnit(float value, Unit unit, const GripperLimits& limits) const;

    void activateSingleGripper(const std::shared_ptr<VK2FingerGripper>& gripper);
    void deactivateSingleGripper(const std::shared_ptr<VK2FingerGripper>& gripper);
    // Throws TimeoutException with the gripper's id and timeoutText.
    void requestAndWaitForGripperSignal(const std::shared_ptr<VK2FingerGripper>& gripper,
                                        const std::function<void()>& request, GripperCall signal,
                                        const char* timeoutText);
    bool applyActivationParameterOnSingleGripper(const QString& operationName, const std::vector<quint8>& slaveIds,
                                                 const GripperAction& action);
    // reconnectAndResume without its refusal, for the jump that gives the port back.
    bool runReconnection(const std::vector<quint8>& slaveIds);
    bool performReconnection(const std::vector<quint8>& slaveIds);
    bool isInReconnectionInfo(quint8 slaveId) const;
    bool isBootloaderProcedureRunning() const;

    std::shared_ptr<GripperList> gripperList;
    std::shared_ptr<GripperSignalWaiter> gripperSignalWaiter;
    std::unique_ptr<GripperFirmwareUpgradeService> firmwareUpgradeService;
    std::unique_ptr<GripperReconnectionInfo> reconnectionInfo;
    bool reconnecting = false;
    // Bootloader jumps and firmware upgrades in progress in this service's calls.
    int bootloaderProcedures = 0;
};

} // namespace Gripper
