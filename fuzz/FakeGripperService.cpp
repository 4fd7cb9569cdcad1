// The gripper service's calls that the text server makes, answered from
// memory. A call that would wait in the real service processes events once,
// so that the server is entered again as during a real wait.
#include "FakeGripperService.h"

#include "GripperInBootloaderNotFoundException.h"
#include "GripperNotFoundException.h"
#include "InvalidGripperModeException.h"
#include "list/GripperReconnectionInfo.h"
#include "service/GripperService.h"
#include "upgrade/GripperFirmwareUpgradeService.h"

#include <QCoreApplication>
#include <map>

namespace {

// Each field keeps the last value a setter wrote, and the getters below read it back.
struct FakeGripper
{
    quint8 activate = 0;
    quint8 mode = 0;
    quint8 goTo = 0;
    quint8 autoRelease = 0;
    quint8 autoReleaseDirection = 0;
    // The slots are ordered bypass, green, red, blue, matching the LED setters and getters.
    quint8 leds[4] = {};
    quint8 maxPeakSupplyCurrent = 0;
    quint8 position = 0;
    quint8 speed = 0;
    quint8 force = 0;
};

struct FakeBus
{
    std::map<int, FakeGripper> grippers;
    // Set by setPauseAllInteractions; while it is true, requestBlockingScan fails.
    bool paused = false;
    // There is one flag for the whole bus: jumpToBootloader on any gripper sets it, and
    // upgradeFirmware on any gripper clears it.
    bool inBootloader = false;
};

FakeBus& bus()
{
    // There is one bus per process, made on first use; reset() replaces its contents rather than
    // the object.
    static FakeBus instance;
    return instance;
}

FakeGripper& gripper(int slaveId)
{
    // The id is masked to its low byte, as a slave id is, so 265 finds gripper 9. The exception
    // still carries the unmasked id.
    const auto found = bus().grippers.find(slaveId & 0xFF);
    if (found == bus().grippers.end())
        throw Gripper::GripperNotFoundException(slaveId);
    return found->second;
}

void waitForTheBus()
{
    // One pass of pending events can run other clients' handlers, which may change the bus before
    // the caller goes on.
    QCoreApplication::processEvents();
}

} // namespace

std::shared_ptr<Gripper::GripperService> FakeGripperService::create()
{
    // The collaborators are null because the fake constructor ignores them.
    return std::make_shared<Gripper::GripperService>(nullptr, nullptr, nullptr);
}

void FakeGripperService::reset()
{
    // Assigning a fresh bus also clears the pause and bootloader flags, and drops grippers that
    // updateGripperSlaveId had moved.
    bus() = FakeBus{};
    bus().grippers[9] = FakeGripper{};
    bus().grippers[2] = FakeGripper{};
}

namespace Gripper {

GripperService::GripperService(const std::shared_ptr<GripperList>&, const std::shared_ptr<GripperSignalWaiter>&,
                               std::unique_ptr<GripperFirmwareUpgradeService>&&)
{
}

GripperService::~GripperService() = default;

bool GripperService::requestBlockingScan() const
{
    waitForTheBus();
    return !bus().paused;
}

void GripperService::requestScan() const {}

bool GripperService::requestScanPort(const QString& portName) const
{
    waitForTheBus();
    // The call waits first, then accepts any port name that begins with ttyUSB and refuses every
    // other.
    return portName.startsWith(QLatin1String("ttyUSB"));
}

// As by the real list: a slave id without gripper is not found; a new id
// that another gripper holds is refused when asked, and again after the
// wait, which lets other clients in.
bool GripperService::updateGripperSlaveId(int oldId, int newId) const
{
    gripper(oldId);
    const int from = oldId & 0xFF;
    const int to = newId & 0xFF;
    const auto canMove = [from, to] { return bus().grippers.count(from) != 0 && bus().grippers.count(to) == 0; };
    // Ids that are equal after masking succeed without waiting, for example 9 and 265.
    if (from == to)
        return true;
    if (!canMove())
        return false;
    waitForTheBus();
    // This is checked again because, during the wait, another client may have taken the target id
    // or moved the source.
    if (!canMove())
        return false;
    // The gripper is copied before the old entry is erased, so all of its register values move
    // with it.
    bus().grippers[to] = bus().grippers[from];
    bus().grippers.erase(from);
    return true;
}

void GripperService::setPauseAllInteractions(bool pause) const { bus().paused = pause; }
void GripperService::setAutoScanEnabled(bool) const {}
void GripperService::setConsiderToolPort(bool) const {}
void GripperService::setThrottled(bool) const {}

QVector<quint8> GripperService::getDiscoveredSlaveIds() const
{
    QVector<quint8> ids;
    // std::map iterates in ascending key order, so after reset() the ids come as 2, then 9.
    for (const auto& entry : bus().grippers)
        ids.append(static_cast<quint8>(entry.first));
    return ids;
}

QString GripperService::getPrintableState() const { return bus().paused ? "PAUSED" : "RUNNING"; }
bool GripperService::isFirmwareUpgrading() const { return false; }

bool GripperService::jumpToBootloader(int slaveId)
{
    // The lookup is done only for its not-found exception.
    gripper(slaveId);
    waitForTheBus();
    bus().inBootloader = true;
    return true;
}

bool GripperService::upgradeFirmware(int slaveId)
{
    // The bootloader flag is checked before the lookup, so an unknown id without a prior jump
    // throws the bootloader exception, not the not-found one.
    if (!bus().inBootloader)
        throw GripperInBootloaderNotFoundException(slaveId);
    gripper(slaveId);
    waitForTheBus();
    bus().inBootloader = false;
    return true;
}

// A bool is stored as 0 or 1, which is the value the echo getter returns.
void GripperService::setActivate(int slaveId, bool on) const { gripper(slaveId).activate = on; }
void GripperService::setGotoRequest(int slaveId, bool on) const { gripper(slaveId).goTo = on; }
void GripperService::setAutoReleaseRequest(int slaveId, bool on) const { gripper(slaveId).autoRelease = on; }

void GripperService::setAutoReleaseDirectionRequest(int slaveId, bool on) const
{
    gripper(slaveId).autoReleaseDirection = on;
}

void GripperService::setLedBypass(int slaveId, bool on) const { gripper(slaveId).leds[0] = on; }
void GripperService::setLedGreen(int slaveId, bool on) const { gripper(slaveId).leds[1] = on; }
void GripperService::setLedRed(int slaveId, bool on) const { gripper(slaveId).leds[2] = on; }
void GripperService::setLedBlue(int slaveId, bool on) const { gripper(slaveId).leds[3] = on; }

void GripperService::setGripperModeRequest(int slaveId, quint8 mode) const
{
    FakeGripper& target = gripper(slaveId);
    // The lookup comes first, so an unknown id is reported before an invalid mode. Only modes 0
    // and 1 are stored.
    if (mode > 1)
        throw InvalidGripperModeException(mode);
    target.mode = mode;
}

void GripperService::setPositionRequest(int slaveId, quint8 position) const { gripper(slaveId).position = position; }
// Speed and force are narrowed to a byte, so 300 is stored as 44.
void GripperService::setSpeedRequest(int slaveId, int speed) const { gripper(slaveId).speed = quint8(speed); }
void GripperService::setForceRequest(int slaveId, int force) const { gripper(slaveId).force = quint8(force); }

void GripperService::setMaxPeakSupplyCurrentLegacy(int slaveId, quint8 value) const
{
    gripper(slaveId).maxPeakSupplyCurrent = value;
}

quint8 GripperService::getActivationEcho(int slaveId) const { return gripper(slaveId).activate; }
quint8 GripperService::getGripperModeEcho(int slaveId) const { return gripper(slaveId).mode; }
quint8 GripperService::getGoToEcho(int slaveId) const { return gripper(slaveId).goTo; }
// The status getters reuse other fields, so each one follows a setter: status follows activate,
// vacuum follows auto-release, object follows go-to, and fault follows mode.
quint8 GripperService::getStatus(int slaveId) const { return gripper(slaveId).activate; }
quint8 GripperService::getVacuumStatus(int slaveId) const { return gripper(slaveId).autoRelease; }
quint8 GripperService::getObjectFlag(int slaveId) const { return gripper(slaveId).goTo; }
quint8 GripperService::getFaultFlag(int slaveId) const { return gripper(slaveId).mode; }
quint8 GripperService::getLedBypass(int slaveId) const { return gripper(slaveId).leds[0]; }
quint8 GripperService::getLedGreen(int slaveId) const { return gripper(slaveId).leds[1]; }
quint8 GripperService::getLedRed(int slaveId) const { return gripper(slaveId).leds[2]; }
quint8 GripperService::getLedBlue(int slaveId) const { return gripper(slaveId).leds[3]; }
quint8 GripperService::getMaxPeakSupplyCurrent(int slaveId) const { return gripper(slaveId).maxPeakSupplyCurrent; }
quint8 GripperService::getSpeedRequest(int slaveId) const { return gripper(slaveId).speed; }
quint8 GripperService::getForceRequest(int slaveId) const { return gripper(slaveId).force; }
quint8 GripperService::getPositionRequestEcho(int slaveId) const { return gripper(slaveId).position; }
quint8 GripperService::getPosition(int slaveId) const { return gripper(slaveId).position; }
quint8 GripperService::getMotorCurrent(int slaveId) const { return gripper(slaveId).force; }
// The counters are derived from stored bytes, so a fresh gripper reports 0 and position 3 reports
// 3000 cycles.
quint32 GripperService::getNumberOfCycles(int slaveId) const { return gripper(slaveId).position * 1000u; }
quint32 GripperService::getNumberOfSecondsPumpIsOn(int slaveId) const { return gripper(slaveId).speed * 1000u; }
quint32 GripperService::getNumberOfPumpActivations(int slaveId) const { return gripper(slaveId).force * 1000u; }
// The strings are built from stored bytes as well: speed 7 gives SN-7.
QString GripperService::getSerialNumber(int slaveId) const { return QString("SN-%1").arg(gripper(slaveId).speed); }
QString GripperService::getFirmwareVersion(int slaveId) const { return QString("FW-%1").arg(gripper(slaveId).force); }
quint16 GripperService::getProductionYear(int slaveId) const { return 2000 + gripper(slaveId).position; }
// A fresh gripper reports production year 2000 and model 100, and mode 1 raises the model to 101.
quint16 GripperService::getModelNumber(int slaveId) const { return 100 + gripper(slaveId).mode; }

} // namespace Gripper
