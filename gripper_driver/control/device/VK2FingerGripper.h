#pragma once

#include "GripperRegisters.h"
#include "VKDeviceBase.h"

#include <mutex>

namespace Gripper {

// One gripper on the bus, two-finger or vacuum alike, with an image of its
// control registers: the requested values the list thread writes when they
// changed (new output), and the echoes it reads back.
//
// Other threads call the getters and setters while the list thread runs the
// bus operations: the image is guarded by a lock of the object's own that is
// never held across a bus transaction, and signals are emitted after it is
// released.
class VK2FingerGripper : public VKDeviceBase
{
    Q_OBJECT

public:
    // Checks and reads the device's identity; a device that is not a gripper
    // of a known family, or whose identity cannot be read, is left with
    // InitilizationError.
    VK2FingerGripper(const std::shared_ptr<VKModbusAbstract>& transport, quint16 slaveId, QObject* parent = nullptr);

    virtual bool isValidDevice();

    quint8 getActivateRequest() const;
    bool getActivateEcho() const;
    quint8 getGripperModeEcho() const;
    quint8 getGoToEcho() const;
    quint8 getGoToRequest() const;
    quint8 getStatus() const;
    quint8 getVacuumStatus() const;
    quint8 getObjectFlag() const;
    quint8 getFaultFlag() const;
    quint8 getPositionRequest() const;
    quint8 getPositionRequestEcho() const;
    quint8 getPosition() const;
    quint8 getMotorCurrent() const;
    quint32 getNumberOfCycles() const;
    quint32 getNumberOfSecondsPumpIsOn() const;
    quint32 getNumberOfPumpActivations() const;
    quint8 getAutoReleaseRequest() const;
    quint8 getAutoReleaseDirectionRequest() const;
    quint8 getSpeedRequest() const;
    quint8 getForceRequest() const;
    quint8 getLedGreen() const;
    quint8 getLedBlue() const;
    quint8 getLedRed() const;
    quint8 getLedBypass() const;
    quint8 getMaxPeakSupplyCurrent() const;
    bool isNewOutput() const;

    void setActivateRequest();
    void clearActivateRequest();
    void setGoToRequest();
    void clearGoToRequest();
    void setAutoReleaseRequest();
    void clearAutoReleaseRequest();
    void setAutoReleaseDirectionRequest();
    void clearAutoReleaseDirectionRequest();
    void setLedGreen();
    void clearLedGreen();
    void setLedBlue();
    void clearLedBlue();
    void setLedRed();
    void clearLedRed();
    void setLedBypass();
    void clearLedBypass();
    void setGripperModeManual();
    void setGripperModeAutomatic();
    void setPositionRequest(quint8 position);
    void setSpeedRequest(quint8 speed);
    void setForceRequest(quint8 force);
    void setMaxPeakSupplyCurrent(quint8 current);

    bool updateInput();
    bool updateOutput();
    bool initOutput();
    // True once the gripper, restarted, answers at the new id; at once when
    // that is the id it answers at already.
    bool updateSlaveId(quint8 newId);

    bool updateCycleNumber();
    bool updateNumberOfSecondsPumpIsOn();
    bool updateNumberOfPumpActivations();

    quint32 getOdometer();
    quint32 getMicroUniqueCRC();
    quint16 getActivationCountRange();
    quint16 get200NSpeedLimit();
    bool set200NSpeedLimit(quint16 limit);

    void emitActivationSignalsIfRequired(quint8 previousStatus);

signals:
    void gripperActivated();
    void gripperDeactivated();
    void gripperSlaveIdChanged();

private:
    struct Counters
    {
        quint32 cycles = 0;
        quint32 secondsPumpIsOn = 0;
        quint32 pumpActivations = 0;
    };

    struct ActivationSignals
    {
        bool activated = false;
        bool deactivated = false;
    };

    bool checkIdentity();
    quint8 requestField(quint8 GripperRequest::*field) const;
    quint8 echoField(quint8 GripperEcho::*field) const;
    quint32 counterField(quint32 Counters::*counter) const;
    void setRequestField(quint8 GripperRequest::*field, quint8 value);
    // Decides under the lock which activation signals are due.
    ActivationSignals takeActivationSignals(quint8 previousStatus);
    void emitActivationSignals(ActivationSignals due);
    QVector<quint16> prepareOutput();
    bool updateCounter(quint16 address, quint32 Counters::*counter);
    quint32 readLowWordFirst(quint16 address);
    quint16 readRegister(quint16 address);
    bool writeSlaveIdBlock(quint8 newId, QVector<quint16> block);
    bool slaveIdBlockHolds(quint8 id);
    // This gripper, known by its serial number, answers at the id.
    bool answersAt(quint8 id);

    mutable std::mutex imageMutex;
    GripperRequest request;
    GripperEcho echo;
    Counters counters;
    quint8 activateRequest = 0;
    quint8 deactivationPending = 0;
    bool newOutput = true;
};

} // namespace Gripper
