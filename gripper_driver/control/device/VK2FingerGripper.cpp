/*
 * Drives a gripper over Modbus. The constructor sets the port to 115200 baud, checks the firmware
 * product code and the identity registers, and then seeds the request image from what the gripper
 * reports. Setters change a cached request image under imageMutex and raise newOutput;
 * updateOutput encodes and writes that image, while updateInput reads the echo image and the three
 * counters. Activation works as an edge: setActivateRequest only arms it, and prepareOutput writes
 * 0 until the echo drops, then 1. Changing the slave id runs a fixed sequence of write, verify,
 * restart and look-up at the new id.
 */
#include "VK2FingerGripper.h"

#include "devicebase/DeviceIdentity.h"
#include "devicebase/DeviceRegisters.h"
#include "Retry.h"
#include "qt/EventLoopWaits.h"

#include <QStringList>
#include <algorithm>

namespace Gripper {

namespace {

constexpr int settleAfterBaudRateMs = 200;
constexpr int identityAttempts = 10;
// These are the pauses of the slave id change, in order: after the write before the check, before
// the restart, and after the restart before the new id is tried.
constexpr int slaveIdStoreMs = 2500;
constexpr int slaveIdBeforeRestartMs = 400;
constexpr int slaveIdRestartMs = 3000;
constexpr int speedLimitReadBackMs = 50;

// Product codes of the two two-finger families and the two vacuum families.
const QStringList gripperProductCodes = {QStringLiteral("KA"), QStringLiteral("KB"), QStringLiteral("KF"),
                                         QStringLiteral("KR")};

} // namespace

VK2FingerGripper::VK2FingerGripper(const std::shared_ptr<VKModbusAbstract>& transport, quint16 slaveId,
                                   QObject* parent)
    : VKDeviceBase(transport, slaveId, parent)
{
    // The baud rate is set before any identity read, so the checks below run at the gripper's
    // rate; the pause lets the port settle.
    transport->setBaudRate(QSerialPort::Baud115200);
    qSleepWhileProcessingEvents(settleAfterBaudRateMs);
    // The checks short-circuit, so each runs only if the earlier ones passed. initOutput comes
    // last because it reads the echo to seed the request image.
    if (!transport->isConnected() || !isValidDevice() || !checkIdentity() || !initOutput())
        setError(InitilizationError);
}

bool VK2FingerGripper::isValidDevice()
{
    const QString firmware = getFirmwareVersion();
    // A failed firmware read leaves the device error set, and that counts as not a gripper.
    if (error() != NoError)
        return false;
    // For example, KA7-1.6.15 matches the code KA.
    return std::any_of(gripperProductCodes.cbegin(), gripperProductCodes.cend(),
                       [&firmware](const QString& code) { return firmware.startsWith(code); });
}

bool VK2FingerGripper::checkIdentity()
{
    // Once a read has failed, the remaining attempts fail without bus traffic.
    const auto known = [this](const std::function<bool()>& isKnown) {
        return retry([&] { return error() == NoError && isKnown() && error() == NoError; }, identityAttempts);
    };
    // Each identity part gets its own ten attempts, in this order. A part that never reads stops
    // the chain before the later parts are read.
    return known([this] { return !getFirmwareVersion().isEmpty(); })
        && known([this] { return getProductionYear() != DeviceRegister::unknownProductionYear; })
        && known([this] { return getModelNumber() != DeviceRegister::unknownModelNumber; })
        && known([this] { return !getSerialNumber().isEmpty(); });
}

quint8 VK2FingerGripper::requestField(quint8 GripperRequest::*field) const
{
    // Every image accessor locks the same mutex, because the update methods rewrite request, echo
    // and counters.
    std::lock_guard<std::mutex> lock(imageMutex);
    return request.*field;
}

quint8 VK2FingerGripper::echoField(quint8 GripperEcho::*field) const
{
    std::lock_guard<std::mutex> lock(imageMutex);
    return echo.*field;
}

void VK2FingerGripper::setRequestField(quint8 GripperRequest::*field, quint8 value)
{
    std::lock_guard<std::mutex> lock(imageMutex);
    // Only a real change raises newOutput; requesting a value already set leaves the flag alone.
    if (request.*field != value) {
        request.*field = value;
        newOutput = true;
    }
}

quint8 VK2FingerGripper::getActivateRequest() const
{
    std::lock_guard<std::mutex> lock(imageMutex);
    return activateRequest;
}

bool VK2FingerGripper::getActivateEcho() const
{
    std::lock_guard<std::mutex> lock(imageMutex);
    // Both conditions are needed: the activation echo bit, and status 3.
    return echo.activation == 1 && echo.status == GripperRegister::statusActivated;
}

quint8 VK2FingerGripper::getGripperModeEcho() const { return echoField(&GripperEcho::mode); }
quint8 VK2FingerGripper::getGoToEcho() const { return echoField(&GripperEcho::goTo); }
quint8 VK2FingerGripper::getGoToRequest() const { return requestField(&GripperRequest::goTo); }
quint8 VK2FingerGripper::getStatus() const { return echoField(&GripperEcho::status); }
quint8 VK2FingerGripper::getVacuumStatus() const { return echoField(&GripperEcho::vacuumStatus); }
quint8 VK2FingerGripper::getObjectFlag() const { return echoField(&GripperEcho::objectFlag); }
quint8 VK2FingerGripper::getFaultFlag() const { return echoField(&GripperEcho::fault); }
quint8 VK2FingerGripper::getPositionRequest() const { return requestField(&GripperRequest::position); }
quint8 VK2FingerGripper::getPositionRequestEcho() const { return echoField(&GripperEcho::positionRequest); }
quint8 VK2FingerGripper::getPosition() const { return echoField(&GripperEcho::position); }
quint8 VK2FingerGripper::getMotorCurrent() const { return echoField(&GripperEcho::motorCurrent); }
quint8 VK2FingerGripper::getAutoReleaseRequest() const { return requestField(&GripperRequest::autoRelease); }
quint8 VK2FingerGripper::getAutoReleaseDirectionRequest() const
{
    return requestField(&GripperRequest::autoReleaseDirection);
}
quint8 VK2FingerGripper::getSpeedRequest() const { return requestField(&GripperRequest::speed); }
quint8 VK2FingerGripper::getForceRequest() const { return requestField(&GripperRequest::force); }
quint8 VK2FingerGripper::getLedGreen() const { return requestField(&GripperRequest::ledGreen); }
quint8 VK2FingerGripper::getLedBlue() const { return requestField(&GripperRequest::ledBlue); }
quint8 VK2FingerGripper::getLedRed() const { return requestField(&GripperRequest::ledRed); }
quint8 VK2FingerGripper::getLedBypass() const { return requestField(&GripperRequest::ledBypass); }
quint8 VK2FingerGripper::getMaxPeakSupplyCurrent() const
{
    return requestField(&GripperRequest::maxPeakSupplyCurrent);
}

quint32 VK2FingerGripper::counterField(quint32 Counters::*counter) const
{
    std::lock_guard<std::mutex> lock(imageMutex);
    return counters.*counter;
}

quint32 VK2FingerGripper::getNumberOfCycles() const { return counterField(&Counters::cycles); }
quint32 VK2FingerGripper::getNumberOfSecondsPumpIsOn() const { return counterField(&Counters::secondsPumpIsOn); }
quint32 VK2FingerGripper::getNumberOfPumpActivations() const { return counterField(&Counters::pumpActivations); }

bool VK2FingerGripper::isNewOutput() const
{
    std::lock_guard<std::mutex> lock(imageMutex);
    return newOutput;
}

void VK2FingerGripper::setActivateRequest()
{
    std::lock_guard<std::mutex> lock(imageMutex);
    // This only arms activation. prepareOutput sets request.activation later, once it can see the
    // current echo.
    activateRequest = 1;
    newOutput = true;
}

void VK2FingerGripper::clearActivateRequest()
{
    std::lock_guard<std::mutex> lock(imageMutex);
    activateRequest = 0;
    // Unlike activation, deactivation goes straight into the request. deactivationPending arms
    // gripperDeactivated for the first update that sees the status leave activated.
    request.activation = 0;
    deactivationPending = 1;
    newOutput = true;
}

void VK2FingerGripper::setGoToRequest() { setRequestField(&GripperRequest::goTo, 1); }
void VK2FingerGripper::clearGoToRequest() { setRequestField(&GripperRequest::goTo, 0); }
void VK2FingerGripper::setAutoReleaseRequest() { setRequestField(&GripperRequest::autoRelease, 1); }
void VK2FingerGripper::clearAutoReleaseRequest() { setRequestField(&GripperRequest::autoRelease, 0); }
void VK2FingerGripper::setAutoReleaseDirectionRequest() { setRequestField(&GripperRequest::autoReleaseDirection, 1); }
void VK2FingerGripper::clearAutoReleaseDirectionRequest()
{
    setRequestField(&GripperRequest::autoReleaseDirection, 0);
}
void VK2FingerGripper::setLedGreen() { setRequestField(&GripperRequest::ledGreen, 1); }
void VK2FingerGripper::clearLedGreen() { setRequestField(&GripperRequest::ledGreen, 0); }
void VK2FingerGripper::setLedBlue() { setRequestField(&GripperRequest::ledBlue, 1); }
void VK2FingerGripper::clearLedBlue() { setRequestField(&GripperRequest::ledBlue, 0); }
void VK2FingerGripper::setLedRed() { setRequestField(&GripperRequest::ledRed, 1); }
void VK2FingerGripper::clearLedRed() { setRequestField(&GripperRequest::ledRed, 0); }
void VK2FingerGripper::setLedBypass() { setRequestField(&GripperRequest::ledBypass, 1); }
void VK2FingerGripper::clearLedBypass() { setRequestField(&GripperRequest::ledBypass, 0); }
void VK2FingerGripper::setGripperModeManual() { setRequestField(&GripperRequest::mode, 0); }
void VK2FingerGripper::setGripperModeAutomatic() { setRequestField(&GripperRequest::mode, 1); }
void VK2FingerGripper::setPositionRequest(quint8 position) { setRequestField(&GripperRequest::position, position); }
void VK2FingerGripper::setSpeedRequest(quint8 speed) { setRequestField(&GripperRequest::speed, speed); }
void VK2FingerGripper::setForceRequest(quint8 force) { setRequestField(&GripperRequest::force, force); }
void VK2FingerGripper::setMaxPeakSupplyCurrent(quint8 current)
{
    setRequestField(&GripperRequest::maxPeakSupplyCurrent, current);
}

bool VK2FingerGripper::updateInput()
{
    const QVector<quint16> registers = modbusReadRegisters(GripperRegister::input, GripperRegister::imageCount);
    // A short or failed read leaves echo and counters untouched and reports failure.
    if (registers.size() < GripperRegister::imageCount)
        return false;
    ActivationSignals due;
    {
        std::lock_guard<std::mutex> lock(imageMutex);
        // The old status is kept so the edge into activated can be detected.
        const quint8 previousStatus = echo.status;
        echo = decodeInput(registers);
        // Signals are taken under the lock but emitted after it is released. Otherwise a directly
        // connected slot that calls a getter would block on the non-recursive imageMutex.
        due = takeActivationSignals(previousStatus);
    }
    emitActivationSignals(due);
    // Counters are read in order and stop at the first failed read. The echo update above stays in
    // effect either way.
    return updateCycleNumber() && updateNumberOfSecondsPumpIsOn() && updateNumberOfPumpActivations();
}

void VK2FingerGripper::emitActivationSignalsIfRequired(quint8 previousStatus)
{
    // This lets a caller that holds an earlier status run the same edge check without a bus read.
    ActivationSignals due;
    {
        std::lock_guard<std::mutex> lock(imageMutex);
        due = takeActivationSignals(previousStatus);
    }
    emitActivationSignals(due);
}

VK2FingerGripper::ActivationSignals VK2FingerGripper::takeActivationSignals(quint8 previousStatus)
{
    ActivationSignals due;
    // This fires once per rising edge: status 1 then 3 activates, while 3 then 3 does not.
    due.activated = previousStatus != GripperRegister::statusActivated
                    && echo.status == GripperRegister::statusActivated;
    // The pending flag is consumed here, so gripperDeactivated fires once per
    // clearActivateRequest.
    if (deactivationPending == 1 && echo.status != GripperRegister::statusActivated) {
        deactivationPending = 0;
        due.deactivated = true;
    }
    return due;
}

void VK2FingerGripper::emitActivationSignals(ActivationSignals due)
{
    if (due.activated)
        emit gripperActivated();
    if (due.deactivated)
        emit gripperDeactivated();
}

bool VK2FingerGripper::updateOutput()
{
    // prepareOutput holds the lock only while encoding; the bus write runs after it is released.
    return modbusWriteRegisters(GripperRegister::output, prepareOutput());
}

QVector<quint16> VK2FingerGripper::prepareOutput()
{
    std::lock_guard<std::mutex> lock(imageMutex);
    if (activateRequest == 1 && echo.activation == 1) {
        // A gripper that reports itself active activates again only on a rising edge:
        // write 0 now, and 1 once its echo has dropped.
        request.activation = 0;
    } else if (activateRequest == 1) {
        // The echo shows inactive, so write 1 and disarm; the next call falls into the last
        // branch.
        request.activation = 1;
        activateRequest = 0;
    } else {
        // newOutput stays set through both steps of an activation and is cleared only once nothing
        // is armed. A caller polling isNewOutput therefore keeps writing until the 0-then-1
        // sequence is done.
        newOutput = false;
    }
    // Encoding under the lock makes the three words match one consistent image.
    return encodeOutput(request);
}

bool VK2FingerGripper::initOutput()
{
    // A failed echo read, or a failed counter read inside updateInput, fails initialisation.
    if (!updateInput())
        return false;
    std::lock_guard<std::mutex> lock(imageMutex);
    // The request copies what the gripper already does. The first write then repeats its current
    // activation, go-to and position instead of the defaults of activation 1 and position 0.
    request.activation = echo.activation;
    request.goTo = echo.goTo;
    request.position = echo.positionRequest;
    return true;
}

bool VK2FingerGripper::updateCycleNumber()
{
    return updateCounter(GripperRegister::numberOfCycles, &Counters::cycles);
}

bool VK2FingerGripper::updateNumberOfSecondsPumpIsOn()
{
    return updateCounter(GripperRegister::numberOfSecondsPumpIsOn, &Counters::secondsPumpIsOn);
}

bool VK2FingerGripper::updateNumberOfPumpActivations()
{
    return updateCounter(GripperRegister::numberOfPumpActivations, &Counters::pumpActivations);
}

bool VK2FingerGripper::updateCounter(quint16 address, quint32 Counters::*counter)
{
    // Counters are read past the device error: a missing counter is not a lost gripper.
    const QVector<quint16> registers = transport()->readRegisters(static_cast<quint8>(getSlaveId()), address, 2);
    // A failed read keeps the counter's previous value.
    if (registers.size() < 2)
        return false;
    std::lock_guard<std::mutex> lock(imageMutex);
    counters.*counter = joinLowWordFirst(registers);
    return true;
}

quint32 VK2FingerGripper::readLowWordFirst(quint16 address)
{
    const QVector<quint16> registers = modbusReadRegisters(address, 2);
    // A failed or short read gives 0, which cannot be told apart from a real value of 0.
    return registers.size() < 2 ? 0 : joinLowWordFirst(registers);
}

quint16 VK2FingerGripper::readRegister(quint16 address)
{
    const QVector<quint16> registers = modbusReadRegisters(address, 1);
    return registers.isEmpty() ? 0 : registers.first();
}

quint32 VK2FingerGripper::getOdometer()
{
    // This reads the same two registers as the pump-seconds counter, straight from the bus rather
    // than from the cached counters.
    return readLowWordFirst(GripperRegister::numberOfSecondsPumpIsOn);
}

quint32 VK2FingerGripper::getMicroUniqueCRC()
{
    return readLowWordFirst(GripperRegister::microUniqueCrc);
}

quint16 VK2FingerGripper::getActivationCountRange()
{
    // Only the low word of the pump-activation counter at 604 is read.
    return readRegister(GripperRegister::numberOfPumpActivations);
}

quint16 VK2FingerGripper::get200NSpeedLimit()
{
    return readRegister(GripperRegister::speedLimit);
}

bool VK2FingerGripper::set200NSpeedLimit(quint16 limit)
{
    // The key and the limit go in one write to registers 438 and 439. The limit counts only if it
    // reads back equal after 50 ms.
    if (!modbusWriteRegisters(GripperRegister::speedLimitKeyRegister, {GripperRegister::speedLimitKey, limit}))
        return false;
    qSleepWhileProcessingEvents(speedLimitReadBackMs);
    return get200NSpeedLimit() == limit;
}

bool VK2FingerGripper::updateSlaveId(quint8 newId)
{
    // The block is read first to confirm the gripper answers, and to keep its other words and the
    // high byte of the id word unchanged in the write.
    QVector<quint16> block = modbusReadRegisters(GripperRegister::slaveIdBlock, GripperRegister::slaveIdBlockCount);
    if (block.size() < GripperRegister::slaveIdBlockCount)
        return false;
    // It has just answered at its own id. The id register tells nothing of
    // that: a change cut short before the restart leaves the new id there
    // while the gripper still answers at the old one.
    if (getSlaveId() == newId)
        return true;
    if (!writeSlaveIdBlock(newId, block))
        return false;
    // The wait gives the device time to store the block. The check then reads at the old id,
    // because the new id takes effect only after the restart below.
    qSleepWhileProcessingEvents(slaveIdStoreMs);
    if (!slaveIdBlockHolds(newId))
        return false;
    qSleepWhileProcessingEvents(slaveIdBeforeRestartMs);
    if (!resetDeviceToFirmware())
        return false;
    qSleepWhileProcessingEvents(slaveIdRestartMs);
    // A gripper keeps its old id when another device answers at the new one.
    if (!answersAt(newId))
        return false;
    // The object switches ids only once the gripper is found at the new one, so any failure above
    // leaves it talking to the old id.
    setSlaveId(newId);
    emit gripperSlaveIdChanged();
    return true;
}

bool VK2FingerGripper::writeSlaveIdBlock(quint8 newId, QVector<quint16> block)
{
    quint16& idWord = block[GripperRegister::slaveIdWordIndex];
    // Only the low byte changes. For example, id 9 to 12 turns 0x0A09 into 0x0A0C, and with the
    // two tail words appended, seven words are written from 430.
    idWord = static_cast<quint16>((idWord & 0xFF00) | newId);
    block.append(GripperRegister::slaveIdChangeTail[0]);
    block.append(GripperRegister::slaveIdChangeTail[1]);
    // The device may store the block before it answers: a time-out goes on to the check.
    return modbusWriteRegisters(GripperRegister::slaveIdBlock, block)
        || transport()->error() == VKModbusAbstract::TimeoutError;
}

bool VK2FingerGripper::answersAt(quint8 id)
{
    // The read goes through the transport at the given id, bypassing this object's own id and its
    // device error.
    const QVector<quint16> registers =
        transport()->readRegisters(id, DeviceRegister::serialNumber, DeviceRegister::serialNumberCount);
    return registers.size() == DeviceRegister::serialNumberCount
        && DeviceIdentity::serialNumberText(registers) == getSerialNumber();
}

bool VK2FingerGripper::slaveIdBlockHolds(quint8 id)
{
    const QVector<quint16> block =
        modbusReadRegisters(GripperRegister::slaveIdBlock, GripperRegister::slaveIdBlockCount);
    // Only the low byte is compared: a word of 0x0A0C holds id 12.
    return block.size() == GripperRegister::slaveIdBlockCount
        && (block[GripperRegister::slaveIdWordIndex] & 0xFF) == id;
}

} // namespace Gripper
