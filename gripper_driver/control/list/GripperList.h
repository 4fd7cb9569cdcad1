#pragma once

#include "GripperReconnectionInfo.h"
#include "SlaveIdChange.h"
#include "device/VK2FingerGripper.h"
#include "device/VKModbusCustom.h"
#include "discovery/GripperScanResults.h"
#include "discovery/GripperScanner.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace Gripper {

// The robot's tool-flange link or its simulated counterpart.
bool isToolPort(const QString& portName);

// The thread that owns the Modbus bus in service. It alternates discovery,
// choosing the next gripper, reading its inputs and writing its outputs, one
// bus transaction per step and a short sleep after each. Other threads only
// change request values of the grippers, and steer the loop through the entry
// points below.
//
// A step can last seconds (a discovery, a slave-id change), and the main
// thread that steers the loop serves every front-end: so no other thread ever
// waits for a step. What other threads ask for is handed to the list thread
// as flags and counters that it takes at the start of its next iteration
// (and again at the end of a step, so that a request made during a step wins
// over the state that step leaves); the bus state they read is what the list
// thread published after its last step. mapMutex guards the map, the current
// position, the slave-id changes, the reconnection info and the published
// port name; it is never held across a bus transaction, a gripper call, a
// signal or a wait, and is taken before a gripper's own lock. Signals are
// emitted once a step has ended, except the end of a slave-id change: one
// step runs every queued change, each for seconds.
class GripperList : public QThread
{
    Q_OBJECT

public:
    static const int __maxGripperCommunicationRetries;

    GripperList(const std::shared_ptr<GripperScanner>& scanner, bool considerToolPort, QObject* parent = nullptr);
    // Stops and joins a thread that still runs before the members go.
    ~GripperList() override;

    // Entry points for other threads. The waiting ones end on the list's
    // signal or their time-out; the others return at once, and the list takes
    // their request once the step in progress has ended.
    bool requestBlockingScan();
    void disconnectFromDevice();
    // Throws TimeoutException when the expected grippers are not found in time.
    void unpauseAndForceReconnection(const GripperReconnectionInfo& info);
    void cancelForceReconnection();
    // Throws GripperNotFoundException for an old id without gripper. False,
    // refused before anything is written, for a new id that another gripper
    // holds (checked again as the change starts), and while another change
    // of that gripper is queued or under way. Otherwise the answer is what
    // the gripper ends up with: true once it answers at its new id, under
    // which the list then files it; a change that has not started when the
    // wait ends is withdrawn, one under way is waited for to its end.
    bool updateGripperSlaveId(quint8 oldId, quint8 newId);
    void setPauseAllInteractions(bool pause);
    void setConsiderToolPort(bool consider);
    void setAutoScanEnabled(bool enabled);
    void setThrottled(bool throttled);
    void requestScan();
    bool requestScanPort(QString portName);

    // Queries for any thread.
    // Throws GripperNotFoundException for an unknown id.
    std::shared_ptr<VK2FingerGripper> getGripperFromSlaveId(quint8 slaveId) const;
    bool isGripperConnected(quint8 slaveId) const;
    QVector<quint8> getDiscoveredSlaveIds() const;
    QByteArray getPrintableState() const;
    QString getModbusName() const;
    bool isModbusConnected() const;

signals:
    void blockingScanCompleted();
    void modbusDisconnected();
    void grippersReconnected();
    // A slave-id change has ended: applied, failed or withdrawn.
    void slaveIdChangeEnded();

protected:
    void run() override;

private slots:
    void applyPendingSlaveIdUpdates();
    void handleModbusDisconnectState();

private:
    enum class GripperListState
    {
        Discover,
        SelectNextSlave,
        UpdateOutput,
    };
    using GripperMap = QMap<quint8, std::shared_ptr<VK2FingerGripper>>;
    using Signal = void (GripperList::*)();

    void runStep();
    void closeToolPortIfRequested();
    void disconnectIfRequested();
    void restartDiscoveryIfRequested();
    // Another thread's request: the list goes back to discovery as soon as it can.
    void requestDiscoveryRestart();
    bool isBlockingScanRequested() const;
    void discoverIfDue();
    void discoverState(bool blocking);
    std::unique_ptr<GripperScanResults> scanForReconnection(const GripperReconnectionInfo& info);
    std::unique_ptr<GripperScanResults> scanWithoutReconnection(bool blocking);
    void applyScanResults(const std::unique_ptr<GripperScanResults>& results);
    void syncSlaveIdToScanResults(const std::unique_ptr<GripperScanResults>& results);
    void selectNextSlaveState();
    void updateInputState();
    void updateOutputState();
    // Why the change is refused at once; null when it is not.
    const char* slaveIdChangeRefusal(quint8 oldId, quint8 newId) const;
    // Queues the change and waits for its end; true when the gripper took its
    // new id and the list re-keyed it.
    bool changeSlaveIdAndWait(quint8 oldId, quint8 newId);
    // The next queued change, now under way; null when none is queued.
    std::shared_ptr<SlaveIdChange> takeNextSlaveIdChange();
    // Carries the change out on the bus: the stage it ends in.
    SlaveIdChange::Stage runSlaveIdChange(const SlaveIdChange& change);
    void endSlaveIdChange(SlaveIdChange& change, SlaveIdChange::Stage stage);
    // Takes a change that has not started off the queue; false when it has.
    bool withdrawIfQueued(const std::shared_ptr<SlaveIdChange>& change);
    SlaveIdChange::Stage stageOf(const SlaveIdChange& change) const;
    void removeInvalidGripperAndScheduleScan(quint8 slaveId);
    bool isAlreadyConnectedToReconnectionPort(const QString& portName) const;
    // The list's own transport is open on the port, with grippers.
    bool isPortInService(const QString& portName) const;
    bool isForceReconnectionToSpecificPort(const QString& portName) const;
    bool areAllSlaveIdsInMap(const GripperMap& map, const std::vector<quint8>& slaveIds) const;
    // The gripper at the current position, or null at the end of the map.
    std::shared_ptr<VK2FingerGripper> currentGripperObject() const;
    void setState(GripperListState newState, int newPrintableState);
    // What other threads read of the transport, as it is after the last step.
    void publishBusState();
    // Signals of a step are emitted once it has ended.
    void emitAfterStep(Signal signal);
    void emitSignalsDue();

    std::shared_ptr<GripperScanner> scanner;
    std::atomic<int> printableState{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> considerToolPort;
    std::atomic<bool> scanRequested{false};
    std::atomic<bool> autoScanEnabled{true};
    std::atomic<quint16> throttleMs{50};

    // Requests of other threads, taken by the list thread.
    std::atomic<bool> toolPortCloseRequested{false};
    std::atomic<bool> disconnectionRequested{false};
    std::atomic<bool> discoveryRestartRequested{false};
    // A blocking scan is served by a discovery that starts after it was asked for.
    std::atomic<quint64> blockingScansRequested{0};
    std::atomic<quint64> blockingScansServed{0};
    // Blocking scans that wait, each in an event loop nested in the one before.
    std::atomic<int> blockingScanWaits{0};
    // Set while the list thread runs a discovery.
    std::atomic<int> discoveriesRunning{0};

    mutable std::mutex mapMutex;
    GripperMap grippers;
    GripperMap::iterator currentGripper;
    // Queued slave-id changes by old id, and the one the list thread runs.
    QMap<quint8, std::shared_ptr<SlaveIdChange>> pendingSlaveIdUpdates;
    std::shared_ptr<SlaveIdChange> slaveIdChangeUnderWay;
    std::unique_ptr<GripperReconnectionInfo> reconnectionInfo;
    QString busPortName;
    std::atomic<bool> busOpen{false};

    // Only the list thread touches these.
    std::shared_ptr<VKModbusCustom> modbus;
    GripperListState state = GripperListState::Discover;
    std::chrono::steady_clock::time_point lastDiscoveryEnd;
    std::vector<Signal> signalsDue;
};

} // namespace Gripper
