/*
 * Runs a dedicated thread that owns one Modbus transport and cycles it through discovery, reading
 * each known gripper's inputs and writing any new outputs, one step per loop turn with a sleep
 * after each successful step. Other threads never touch the bus. They set atomic flags and
 * counters, queue slave-id changes or install reconnection info, and the loop takes these at the
 * start and end of each step. The waiting entry points make their request and then run a nested
 * event loop until the matching signal or a time-out. The gripper map, its current position,
 * queued changes and the published port name are shared under mapMutex, while the transport and
 * the state machine are touched only by the loop thread.
 */
#include "GripperList.h"

#include "GripperNotFoundException.h"
#include "TimeoutException.h"
#include "kbx/ScopedCount.h"
#include "qt/EventLoopWaits.h"

#include <QDebug>
#include <QList>
#include <QTimer>
#include <algorithm>

namespace Gripper {

// Extra attempts after a first failed read or write: with 5, a gripper gets at most 6 tries per
// step before it is dropped.
const int GripperList::__maxGripperCommunicationRetries = 5;

namespace {

using namespace std::chrono_literals;

// The state shown to clients, by value of printableState.
enum PrintableState
{
    Scanning = 0,
    Running = 1,
    ErrorScanning = 2,
    ErrorTimeout = 3,
};
// Indexed by PrintableState, so the order must match the enum values 0 to 3; getPrintableState
// range-checks before indexing.
const char* const printableStateTexts[] = {"SCANNING", "RUNNING", "ERR_SCANNING (EIO)", "ERR_TIMEOUT"};

// Names that isToolPort matches exactly; setConsiderToolPort(false) closes the transport if it
// sits on one of these.
const QStringList toolPortNames = {QStringLiteral("ttyTool"), QStringLiteral("ttyVirtualTool")};

// Minimum gap between the end of one non-blocking discovery and the start of the next; blocking
// scans ignore it.
constexpr auto discoveryInterval = 1s;
// How long requestBlockingScan waits for a discovery that serves its ticket.
constexpr auto blockingScanTimeout = 15000ms;
// How long disconnectFromDevice waits for modbusDisconnected.
constexpr auto disconnectionTimeout = 5000ms;
// How long unpauseAndForceReconnection waits for grippersReconnected before throwing.
constexpr auto reconnectionTimeout = 15000ms;
// A slave-id change that has not started within this time is withdrawn.
constexpr auto slaveIdChangeTimeout = 10000ms;
// One under way ends within seconds (its register exchanges time out, its
// pauses are fixed): this bound of the whole wait is only reached when the
// list thread no longer runs.
constexpr auto slaveIdChangeWaitLimit = 30000ms;
// Sleep after each step that did not throw, picked by setThrottled; a throwing step loops again at
// once.
constexpr quint16 throttledSleepMs = 50;
constexpr quint16 unthrottledSleepMs = 5;
// Each waiting blocking scan runs an event loop inside the one before it, and
// all of them end together with the next discovery: a bound on their number
// bounds that nesting.
constexpr int maxBlockingScanWaits = 8;
// Poll period of requestScanPort while a discovery still holds the ports.
constexpr auto discoveryEndPoll = 10ms;

// Why a slave-id change is refused, as its log line ends.
const char* const noGripperRefusal = " as there is no gripper with that slave id";
const char* const slaveIdTakenRefusal = " as another gripper holds that slave id";
const char* const changeInProgressRefusal = " as a change of that gripper is in progress";

// Copies the ids into a QList only so qDebug can print them.
QList<quint8> idList(const std::vector<quint8>& ids)
{
    return QList<quint8>(ids.cbegin(), ids.cend());
}

void logSlaveIdChangeRefusal(quint8 oldId, quint8 newId, const char* refusal)
{
    qWarning() << "updateGripperSlaveId: Refused to update slave id from " << oldId << " to " << newId << refusal;
}

} // namespace

// Exact match against the two names above; any other port name is not a tool port.
bool isToolPort(const QString& portName)
{
    return toolPortNames.contains(portName);
}

// currentGripper starts at begin() of the empty map, which is its end, so currentGripperObject
// yields null until a discovery fills the map.
GripperList::GripperList(const std::shared_ptr<GripperScanner>& scanner, bool considerToolPort, QObject* parent)
    : QThread(parent), scanner(scanner), considerToolPort(considerToolPort), currentGripper(grippers.begin())
{
}

GripperList::~GripperList()
{
    // The loop checks the interruption flag only between steps, so wait() can block for a whole
    // step, a discovery lasting seconds, before the members are destroyed.
    requestInterruption();
    wait();
}

// --- the loop ------------------------------------------------------------------

void GripperList::run()
{
    // The transport is created on the list thread, which owns it from then on; publishing at once
    // gives readers a port name and open flag before the first step.
    modbus = std::make_shared<VKModbusCustom>();
    publishBusState();
    // Backdated by 10 s, more than discoveryInterval, so the first non-blocking discovery is due
    // on the first step.
    lastDiscoveryEnd = std::chrono::steady_clock::now() - 10s;
    while (!isInterruptionRequested()) {
        bool stepFailed = false;
        try {
            runStep();
        } catch (const std::exception& error) {
            qCritical() << error.what();
            stepFailed = true;
        }
        // Published before the signals, so a waiter woken by one already reads the bus state that
        // step left.
        publishBusState();
        emitSignalsDue();
        if (!stepFailed)
            QThread::msleep(throttleMs);
    }
    // The port belongs to this thread: close it here, not where the list is destroyed.
    modbus->disconnectFromDevice();
    publishBusState();
    qInfo() << "Exiting GripperList main thread loop";
}

void GripperList::runStep()
{
    // Closing the bus is no traffic: it is done also while paused.
    closeToolPortIfRequested();
    disconnectIfRequested();
    restartDiscoveryIfRequested();
    // While paused there is no discovery and no gripper traffic, but the requests above are still
    // applied.
    if (paused)
        return;
    // Each state runs one step; UpdateOutput first runs every queued slave-id change before it
    // touches outputs.
    switch (state) {
    case GripperListState::Discover:
        discoverIfDue();
        break;
    case GripperListState::SelectNextSlave:
        selectNextSlaveState();
        break;
    case GripperListState::UpdateOutput:
        applyPendingSlaveIdUpdates();
        updateOutputState();
        break;
    }
    restartDiscoveryIfRequested();
}

void GripperList::closeToolPortIfRequested()
{
    // exchange(false) takes the request exactly once; a request made during the step sets the flag
    // again for the next turn.
    if (!toolPortCloseRequested.exchange(false))
        return;
    // Closes only when the open transport is a tool port; a request made while on another port is
    // dropped.
    if (modbus->isConnected() && isToolPort(modbus->getPortName())) {
        qInfo() << "Tool port was already in use for gripper. Disconnecting from tool port: " << modbus->getPortName();
        modbus->disconnectFromDevice();
    }
}

void GripperList::disconnectIfRequested()
{
    if (disconnectionRequested.exchange(false))
        handleModbusDisconnectState();
}

void GripperList::restartDiscoveryIfRequested()
{
    // A pending blocking scan also forces Discover mid-cycle, so its waiter does not wait for the
    // gripper round to finish.
    if (discoveryRestartRequested.exchange(false) || isBlockingScanRequested())
        setState(GripperListState::Discover, Scanning);
}

void GripperList::requestDiscoveryRestart()
{
    // Readers see Scanning at once, although the state itself changes only when the loop takes the
    // flag.
    printableState = Scanning;
    discoveryRestartRequested = true;
}

bool GripperList::isBlockingScanRequested() const
{
    // Both counters only grow; numbers past the last served one are outstanding requests.
    return blockingScansRequested > blockingScansServed;
}

void GripperList::setState(GripperListState newState, int newPrintableState)
{
    state = newState;
    printableState = newPrintableState;
}

void GripperList::publishBusState()
{
    const QString portName = modbus->getPortName();
    {
        // The port name is a QString and not atomic, hence the lock; the open flag is an atomic
        // stored outside it.
        std::lock_guard<std::mutex> lock(mapMutex);
        busPortName = portName;
    }
    busOpen = modbus->isConnected();
}

void GripperList::emitAfterStep(Signal signal)
{
    signalsDue.push_back(signal);
}

void GripperList::emitSignalsDue()
{
    // Swapped out before emitting, so the vector being iterated cannot grow if a slot queues
    // another signal.
    std::vector<Signal> due;
    due.swap(signalsDue);
    for (Signal signal : due)
        emit(this->*signal)();
}

// --- discovery -------------------------------------------------------------------

void GripperList::discoverIfDue()
{
    // Snapshot taken before the discovery: only requests counted up to here are marked served.
    // With 3 requested and 2 served, this discovery serves ticket 3, while a ticket 4 taken during
    // the scan stays outstanding and triggers another discovery at once.
    const quint64 requested = blockingScansRequested;
    const bool blocking = requested > blockingScansServed;
    if (!blocking && std::chrono::steady_clock::now() - lastDiscoveryEnd <= discoveryInterval)
        return;
    {
        // discoveriesRunning stays raised for the whole scan; requestScanPort waits on it before
        // probing a port itself.
        const kbx::ScopedCount<std::atomic<int>> discovering(discoveriesRunning);
        discoverState(blocking);
    }
    // Measured from the end, so a slow scan does not use up the interval.
    lastDiscoveryEnd = std::chrono::steady_clock::now();
    if (blocking) {
        // Assigned, not incremented: one discovery serves every ticket up to the snapshot.
        blockingScansServed = requested;
        emitAfterStep(&GripperList::blockingScanCompleted);
    }
}

void GripperList::discoverState(bool blocking)
{
    // Copied under the lock and scanned without it, since the scan takes seconds and
    // cancelForceReconnection may clear the original meanwhile.
    std::unique_ptr<GripperReconnectionInfo> info;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        if (reconnectionInfo)
            info = std::make_unique<GripperReconnectionInfo>(*reconnectionInfo);
    }
    if (!info) {
        const auto results = scanWithoutReconnection(blocking);
        // Cleared only when results are applied; a reconnection scan that comes up short keeps it
        // set for the next try.
        scanRequested = false;
        applyScanResults(results);
        return;
    }
    const auto results = scanForReconnection(*info);
    // An empty expected list counts as complete. Partial results are dropped: the state stays
    // Discover, the reconnection info stays, and the next due discovery scans again.
    if (!areAllSlaveIdsInMap(results->grippers, info->expectedSlaveIds)) {
        qInfo() << "Grippers detected (" << results->grippers.keys()
                << ") are not all the grippers expected for reconnection (" << idList(info->expectedSlaveIds) << ")";
        return;
    }
    qInfo() << "All grippers expected (" << idList(info->expectedSlaveIds) << ") have been detected!";
    scanRequested = false;
    applyScanResults(results);
}

std::unique_ptr<GripperScanResults> GripperList::scanForReconnection(const GripperReconnectionInfo& info)
{
    const QString& port = info.portName;
    std::unique_ptr<GripperScanResults> results;
    // An empty port name means no specific port. An already-open transport on the named port is
    // reused; otherwise that port is probed, or every port when none is named.
    if (isForceReconnectionToSpecificPort(port) && isAlreadyConnectedToReconnectionPort(port)) {
        qInfo() << "The specific port (" << port
                << ") for the reconnection is already opened. Scanning existing port for gripper presence";
        results = scanner->scanOpenedPort(modbus);
    } else if (isForceReconnectionToSpecificPort(port)) {
        qInfo() << "Scanning specific port (" << port << ") to detect Gripper presence...";
        results = scanner->scanPort(port);
    } else {
        qInfo() << "Scanning all available ports to detect Gripper presence...";
        results = scanner->scan(considerToolPort);
    }
    qInfo() << "Gripper presence scan completed!";
    return results;
}

std::unique_ptr<GripperScanResults> GripperList::scanWithoutReconnection(bool blocking)
{
    // An open transport is always rescanned in place, whatever autoScanEnabled says.
    if (modbus->isConnected())
        return scanner->scanOpenedPort(modbus);
    // With the port closed, a full scan needs auto-scan, a blocking request or requestScan;
    // otherwise emptyScanResults is returned and applied like any other result.
    if (autoScanEnabled || blocking || scanRequested) {
        qInfo() << "Scanning all available ports to detect Gripper presence...";
        auto results = scanner->scan(considerToolPort);
        qInfo() << "Gripper presence scan completed!";
        return results;
    }
    qInfo() << "Skipping gripper scan as is was explicitely disabled";
    return GripperScanner::emptyScanResults();
}

void GripperList::applyScanResults(const std::unique_ptr<GripperScanResults>& results)
{
    // A transport that is replaced would otherwise keep its port open, held by
    // nobody but the gripper objects still bound to it.
    if (results->modbus != modbus && modbus->isConnected())
        modbus->disconnectFromDevice();
    // From here the list holds the results' transport, which may be the same object as before when
    // the open port was rescanned.
    modbus = results->modbus;
    // Before the map shows the grippers found on it.
    publishBusState();
    syncSlaveIdToScanResults(results);
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        // The map has just changed, which can leave the stored position dangling, so it restarts
        // at the first key.
        currentGripper = grippers.begin();
        empty = grippers.isEmpty();
    }
    // Nothing found: the port is closed and the state stays Discover, so the next due discovery
    // scans again.
    if (empty) {
        modbus->disconnectFromDevice();
        return;
    }
    setState(GripperListState::SelectNextSlave, Running);
    bool reconnected = false;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        // The signal fires only when this discovery served a reconnection; clearing the info sends
        // later discoveries back to normal scans.
        reconnected = reconnectionInfo != nullptr;
        reconnectionInfo.reset();
    }
    if (reconnected)
        emitAfterStep(&GripperList::grippersReconnected);
}

void GripperList::syncSlaveIdToScanResults(const std::unique_ptr<GripperScanResults>& results)
{
    std::lock_guard<std::mutex> lock(mapMutex);
    // Existing entries keep their objects; only new ids are added and vanished ids removed. Map
    // {1, 2} and results {2, 3} give {2, 3}, with 2 still the old object.
    for (auto found = results->grippers.cbegin(); found != results->grippers.cend(); ++found) {
        if (grippers.contains(found.key()))
            continue;
        qInfo() << "New gripper with slave ID " << found.key() << " added to GripperList!";
        grippers.insert(found.key(), found.value());
    }
    // keys() returns a copy, so removing entries while iterating it is allowed.
    for (quint8 slaveId : grippers.keys()) {
        if (results->grippers.contains(slaveId))
            continue;
        qInfo() << "Gripper with slave ID " << slaveId << " is no longer available. Removing it from GripperList.";
        grippers.remove(slaveId);
    }
}

bool GripperList::isAlreadyConnectedToReconnectionPort(const QString& portName) const
{
    // An equal port name is not enough; the transport must also still be open.
    return modbus->getPortName() == portName && modbus->isConnected();
}

bool GripperList::isForceReconnectionToSpecificPort(const QString& portName) const
{
    return !portName.isEmpty();
}

bool GripperList::areAllSlaveIdsInMap(const GripperMap& map, const std::vector<quint8>& slaveIds) const
{
    // all_of over an empty list is true.
    return std::all_of(slaveIds.cbegin(), slaveIds.cend(), [&map](quint8 id) { return map.contains(id); });
}

// --- exchanges -------------------------------------------------------------------

std::shared_ptr<VK2FingerGripper> GripperList::currentGripperObject() const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    // end() is the no-gripper position, as right after the map was emptied.
    return currentGripper == grippers.end() ? nullptr : currentGripper.value();
}

void GripperList::selectNextSlaveState()
{
    bool advanced = false;
    // While a scan is requested the round stops, and the list goes back to Discover.
    if (!scanRequested) {
        std::lock_guard<std::mutex> lock(mapMutex);
        if (!grippers.isEmpty()) {
            // Advance, then wrap: with keys {3, 7} and the position at 7, ++ reaches end and wraps
            // to 3. After a reset to begin, the first gripper served is the second key.
            if (currentGripper != grippers.end())
                ++currentGripper;
            if (currentGripper == grippers.end())
                currentGripper = grippers.begin();
            advanced = true;
        }
    }
    if (!advanced) {
        setState(GripperListState::Discover, Scanning);
        return;
    }
    updateInputState();
}

void GripperList::updateInputState()
{
    const auto gripper = currentGripperObject();
    if (!gripper) {
        setState(GripperListState::Discover, ErrorScanning);
        return;
    }
    bool updated = gripper->updateInput();
    // One first call plus up to 5 retries.
    for (int retry = 0; !updated && retry < __maxGripperCommunicationRetries; ++retry)
        updated = gripper->updateInput();
    if (updated) {
        setState(GripperListState::UpdateOutput, Running);
        return;
    }
    qCritical() << "gripper->updateInput() fail counter exceeded maximum: " << __maxGripperCommunicationRetries;
    // A failure with the port closed means the bus went away, so the whole map is rediscovered;
    // with it open, only this gripper is dropped and looked for again on the next discovery.
    if (!modbus->isConnected())
        setState(GripperListState::Discover, ErrorScanning);
    else
        removeInvalidGripperAndScheduleScan(static_cast<quint8>(gripper->getSlaveId()));
}

void GripperList::updateOutputState()
{
    const auto gripper = currentGripperObject();
    if (!gripper) {
        setState(GripperListState::Discover, ErrorScanning);
        return;
    }
    // With no new output, the step goes straight on to the next gripper's inputs instead of
    // ending.
    if (!gripper->isNewOutput()) {
        selectNextSlaveState();
        return;
    }
    bool written = gripper->updateOutput();
    // The counter runs from 1 to 5 for logging, so there are at most 6 writes.
    for (int counter = 1; !written && counter <= __maxGripperCommunicationRetries; ++counter) {
        qInfo() << "gripper->updateOutput() fail counter: " << counter;
        written = gripper->updateOutput();
    }
    if (written)
        setState(GripperListState::SelectNextSlave, Running);
    else if (modbus->isConnected())
        removeInvalidGripperAndScheduleScan(static_cast<quint8>(gripper->getSlaveId()));
    else
        setState(GripperListState::Discover, ErrorScanning);
}

void GripperList::applyPendingSlaveIdUpdates()
{
    // Runs until the queue is empty, each change taking seconds; changes queued in the meantime
    // run in the same step.
    while (const auto change = takeNextSlaveIdChange())
        endSlaveIdChange(*change, runSlaveIdChange(*change));
}

std::shared_ptr<SlaveIdChange> GripperList::takeNextSlaveIdChange()
{
    std::lock_guard<std::mutex> lock(mapMutex);
    if (pendingSlaveIdUpdates.isEmpty())
        return nullptr;
    // Off the queue under the lock: its client can no longer withdraw it.
    const auto change = pendingSlaveIdUpdates.take(pendingSlaveIdUpdates.firstKey());
    // Marking it UnderWay under the same lock makes withdrawIfQueued treat it as started and leave
    // it alone.
    change->stage = SlaveIdChange::Stage::UnderWay;
    slaveIdChangeUnderWay = change;
    return change;
}

SlaveIdChange::Stage GripperList::runSlaveIdChange(const SlaveIdChange& change)
{
    std::shared_ptr<VK2FingerGripper> gripper;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        // Checked again now: a change that ran since this one was asked for
        // may have taken the id.
        if (grippers.contains(change.newId))
            return SlaveIdChange::Stage::Refused;
        // value() gives null when the old id has vanished, for example after a failed read, and
        // the change then ends as Failed.
        gripper = grippers.value(change.oldId);
    }
    // The change takes seconds: it runs without the map lock.
    const bool changed = gripper && gripper->updateSlaveId(change.newId);
    return changed ? SlaveIdChange::Stage::Succeeded : SlaveIdChange::Stage::Failed;
}

void GripperList::endSlaveIdChange(SlaveIdChange& change, SlaveIdChange::Stage stage)
{
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        // No gripper held the new id as the change started, and only this
        // thread files grippers: the entry takes no other gripper's place.
        if (stage == SlaveIdChange::Stage::Succeeded)
            grippers.insert(change.newId, grippers.take(change.oldId));
        // The map may have been re-keyed, so the position restarts whatever the outcome.
        currentGripper = grippers.begin();
        // Its client learns the outcome once the map shows it.
        change.stage = stage;
        slaveIdChangeUnderWay.reset();
    }
    if (stage == SlaveIdChange::Stage::Succeeded)
        qInfo() << "gripper slave ID changed from " << change.oldId << " to " << change.newId;
    else if (stage == SlaveIdChange::Stage::Refused)
        logSlaveIdChangeRefusal(change.oldId, change.newId, slaveIdTakenRefusal);
    else
        qCritical() << "Failed  to change gripper slave ID from " << change.oldId << " to " << change.newId;
    // Emitted within the step rather than queued for its end, since one step can run several
    // changes in turn and each client waits for its own.
    emit slaveIdChangeEnded();
}

void GripperList::removeInvalidGripperAndScheduleScan(quint8 slaveId)
{
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        // Dropping the gripper invalidates the position, so it restarts, and the list rediscovers
        // while showing ErrorTimeout.
        grippers.remove(slaveId);
        currentGripper = grippers.begin();
    }
    setState(GripperListState::Discover, ErrorTimeout);
}

void GripperList::handleModbusDisconnectState()
{
    if (modbus->isConnected()) {
        modbus->disconnectFromDevice();
        // The grippers are moved out under the lock and released when this block ends, so they are
        // destroyed without mapMutex held.
        GripperMap released;
        {
            std::lock_guard<std::mutex> lock(mapMutex);
            released.swap(grippers);
            currentGripper = grippers.begin();
        }
        qInfo() << "Disconnected modbus device";
    } else {
        qInfo() << "Cannot disconnect modbus device as it was already disconnected";
    }
    // Even when the port was already closed, the state returns to Discover and modbusDisconnected
    // is emitted, so the waiter wakes.
    setState(GripperListState::Discover, Scanning);
    emitAfterStep(&GripperList::modbusDisconnected);
}

// --- entry points ------------------------------------------------------------------

bool GripperList::requestBlockingScan()
{
    qInfo() << "Blocking scan requested...";
    // A paused loop never reaches discovery, so the wait could only time out.
    if (paused) {
        qInfo() << "Blocking scan refused as scanning the gripper is currently disabled";
        return false;
    }
    if (blockingScanWaits >= maxBlockingScanWaits) {
        qWarning() << "Blocking scan refused as" << maxBlockingScanWaits << "blocking scans wait already";
        return false;
    }
    // Counts this wait until it returns, so the cap above bounds the nesting.
    const kbx::ScopedCount<std::atomic<int>> waiting(blockingScanWaits);
    quint64 ticket = 0;
    // Runs as the request; the ticket is the counter's new value, 4 when three scans were asked
    // for before.
    const auto requestDiscovery = [this, &ticket] {
        ticket = ++blockingScansRequested;
        printableState = Scanning;
    };
    // Served once a discovery's snapshot has reached this ticket, even one that served a later
    // ticket too.
    const auto isServed = [this, &ticket] { return blockingScansServed >= ticket; };
    // A true result is handled as the time-out.
    if (qWaitForSignalWhileProcessingEvents(this, &GripperList::blockingScanCompleted, blockingScanTimeout,
                                            requestDiscovery, isServed)) {
        qWarning() << "Timeout occured while waiting for blocking scan to complete.";
        return false;
    }
    qInfo() << "Blocking scan completed!";
    return true;
}

void GripperList::disconnectFromDevice()
{
    // Reads the published flag; when the bus is already closed nothing is requested and nothing is
    // waited for.
    if (!isModbusConnected())
        return;
    const auto requestDisconnection = [this] {
        disconnectionRequested = true;
        qInfo() << "Waiting for modbus device disconnection...";
    };
    if (qWaitForSignalWhileProcessingEvents(this, &GripperList::modbusDisconnected, disconnectionTimeout,
                                            requestDisconnection))
        qWarning() << "Timeout while waiting for modbus device to be disconnected";
    else
        qInfo() << "Wait complete for modbus device disconnection!";
}

void GripperList::unpauseAndForceReconnection(const GripperReconnectionInfo& info)
{
    // The info is set before the counter is bumped, so the discovery that takes the blocking
    // request already sees it; unpausing also requests a discovery restart.
    const auto requestReconnection = [this, &info] {
        {
            std::lock_guard<std::mutex> lock(mapMutex);
            reconnectionInfo = std::make_unique<GripperReconnectionInfo>(info);
        }
        ++blockingScansRequested;
        setPauseAllInteractions(false);
    };
    // On time-out the reconnection info stays set, and later discoveries keep looking for those
    // grippers until they are found or cancelForceReconnection clears it.
    if (qWaitForSignalWhileProcessingEvents(this, &GripperList::grippersReconnected, reconnectionTimeout,
                                            requestReconnection))
        throw TimeoutException("Timeout while waiting for grippers to reconnect");
    qInfo() << "Grippers reconnection completed!";
}

void GripperList::cancelForceReconnection()
{
    qInfo() << "Cancelling force reconnection";
    std::lock_guard<std::mutex> lock(mapMutex);
    // A discovery already running keeps its own copy; later ones go back to normal scans.
    reconnectionInfo.reset();
}

bool GripperList::updateGripperSlaveId(quint8 oldId, quint8 newId)
{
    // Compared by pointer, which holds because slaveIdChangeRefusal returns only the named
    // constants or null.
    if (const char* refusal = slaveIdChangeRefusal(oldId, newId)) {
        logSlaveIdChangeRefusal(oldId, newId, refusal);
        // Not found, as for every other request that names a gripper.
        if (refusal == noGripperRefusal)
            throw GripperNotFoundException(oldId);
        return false;
    }
    // A gripper already on the new id has nothing to change and would never
    // report a change: that is a success, at once.
    if (oldId != newId && !changeSlaveIdAndWait(oldId, newId)) {
        qInfo() << "updateGripperSlaveId: Failed to update slave id from " << oldId << " to " << newId;
        return false;
    }
    qInfo() << "updateGripperSlaveId: update slave id from " << oldId << " to " << newId;
    return true;
}

const char* GripperList::slaveIdChangeRefusal(quint8 oldId, quint8 newId) const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    // Checked first, so an unknown old id throws even when the new id equals it.
    if (!grippers.contains(oldId))
        return noGripperRefusal;
    if (oldId == newId)
        return nullptr;
    // Filed under the new id, the gripper would take the other one's place.
    if (grippers.contains(newId))
        return slaveIdTakenRefusal;
    // A second change of the same gripper would take the place of the first in the queue.
    if (pendingSlaveIdUpdates.contains(oldId) || (slaveIdChangeUnderWay && slaveIdChangeUnderWay->oldId == oldId))
        return changeInProgressRefusal;
    return nullptr;
}

bool GripperList::changeSlaveIdAndWait(quint8 oldId, quint8 newId)
{
    // Shared with the queue and the list thread, so it lives until the last of them lets go.
    const auto change = std::make_shared<SlaveIdChange>();
    change->oldId = oldId;
    change->newId = newId;
    // A change still queued when its time is up would otherwise be applied
    // after its client was told that it failed: it is withdrawn. One under
    // way is answered by its own end, which comes within seconds.
    QTimer startDeadline;
    // Lives on the calling thread, so it can fire only while the wait below processes events.
    startDeadline.setSingleShot(true);
    startDeadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&startDeadline, &QTimer::timeout, &startDeadline, [this, &change] { withdrawIfQueued(change); });
    const auto queueChange = [this, &change, &startDeadline] {
        {
            std::lock_guard<std::mutex> lock(mapMutex);
            pendingSlaveIdUpdates.insert(change->oldId, change);
        }
        // Started after queuing, so the 10 s count from when the list thread can see the change.
        startDeadline.start(slaveIdChangeTimeout);
    };
    const auto hasEnded = [this, &change] {
        std::lock_guard<std::mutex> lock(mapMutex);
        return change->hasEnded();
    };
    // The return value is not used; the outcome is read from the change's stage.
    qWaitForSignalWhileProcessingEvents(this, &GripperList::slaveIdChangeEnded, slaveIdChangeWaitLimit, queueChange,
                                        hasEnded);
    // The wait also ends when the application quits: a change that has not
    // started by then never starts.
    withdrawIfQueued(change);
    // Refused, Failed and Withdrawn all come back as false.
    return stageOf(*change) == SlaveIdChange::Stage::Succeeded;
}

bool GripperList::withdrawIfQueued(const std::shared_ptr<SlaveIdChange>& change)
{
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        // Any stage other than Queued means the list thread took the change or it was already
        // withdrawn; a second call does nothing.
        if (change->stage != SlaveIdChange::Stage::Queued)
            return false;
        pendingSlaveIdUpdates.remove(change->oldId);
        change->stage = SlaveIdChange::Stage::Withdrawn;
    }
    qWarning() << "updateGripperSlaveId: Withdrew the change of slave id from " << change->oldId << " to "
               << change->newId << " as it had not started in time";
    // Ends the wait of the change's client, as the list thread's end of a change does.
    emit slaveIdChangeEnded();
    return true;
}

SlaveIdChange::Stage GripperList::stageOf(const SlaveIdChange& change) const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    return change.stage;
}

void GripperList::setPauseAllInteractions(bool pause)
{
    if (pause)
        qInfo() << "All interactions from the Gripper List main thread will be paused";
    else
        qInfo() << "All interactions from the Gripper List main thread will be resumed";
    // The restart first: a step that sees the new pause state also sees the restart.
    requestDiscoveryRestart();
    paused = pause;
}

void GripperList::setConsiderToolPort(bool consider)
{
    if (considerToolPort == consider)
        return;
    qInfo() << "Setting scanning for Gripper presence to consider tool to: " << consider;
    considerToolPort = consider;
    // Switching the tool port on only affects the next full scan; switching it off also closes the
    // port if it is a tool port.
    if (!consider)
        toolPortCloseRequested = true;
}

void GripperList::setAutoScanEnabled(bool enabled)
{
    autoScanEnabled = enabled;
}

void GripperList::setThrottled(bool throttled)
{
    // 50 ms throttled, 5 ms not, slept after each step that did not throw.
    throttleMs = throttled ? throttledSleepMs : unthrottledSleepMs;
}

void GripperList::requestScan()
{
    // Cleared when a discovery's results are applied; until then it also stops the gripper round
    // in selectNextSlaveState.
    scanRequested = true;
}

bool GripperList::requestScanPort(QString portName)
{
    // When the list already serves grippers on the port, true is returned without probing it a
    // second time.
    if (isPortInService(portName))
        return true;
    // A discovery holds the ports it probes, and may find grippers on this one.
    while (discoveriesRunning > 0)
        qSleepWhileProcessingEvents(discoveryEndPoll);
    if (isPortInService(portName))
        return true;
    // Probed with a new transport from the calling thread and closed afterwards, since only the
    // answer is wanted.
    const auto results = scanner->scanPort(portName);
    const bool found = !results->grippers.isEmpty();
    results->modbus->disconnectFromDevice();
    return found;
}

bool GripperList::isPortInService(const QString& portName) const
{
    // The name and the ids are taken under two separate locks, so they may come from different
    // steps.
    return getModbusName() == portName && !getDiscoveredSlaveIds().isEmpty();
}

// --- queries -------------------------------------------------------------------------

std::shared_ptr<VK2FingerGripper> GripperList::getGripperFromSlaveId(quint8 slaveId) const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    const auto found = grippers.constFind(slaveId);
    if (found == grippers.cend())
        throw GripperNotFoundException(slaveId);
    // The returned shared pointer keeps the gripper alive even if the list drops it later.
    return found.value();
}

bool GripperList::isGripperConnected(quint8 slaveId) const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    return grippers.contains(slaveId);
}

QVector<quint8> GripperList::getDiscoveredSlaveIds() const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    // In ascending order, as QMap keys are ordered.
    return grippers.keys().toVector();
}

QByteArray GripperList::getPrintableState() const
{
    const int value = printableState;
    // 2 gives "ERR_SCANNING (EIO)"; any value outside 0 to 3 gets the fixed text.
    if (value < Scanning || value > ErrorTimeout)
        return QByteArrayLiteral("UNKNOWN_STATE");
    return QByteArray(printableStateTexts[value]);
}

QString GripperList::getModbusName() const
{
    std::lock_guard<std::mutex> lock(mapMutex);
    // A copy with data of its own, which the list thread's next publication
    // does not touch: Qt counts the users of shared text partly inside its
    // own code, where ThreadSanitizer cannot see it.
    return QString(busPortName.constData(), busPortName.size());
}

bool GripperList::isModbusConnected() const
{
    return busOpen;
}

} // namespace Gripper
