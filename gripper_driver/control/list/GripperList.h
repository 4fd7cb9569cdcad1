#pragma once

#include "GripperReconnectionInfo.h"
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
// Locking: stepMutex is held by the list thread for one step, and by other
// threads only for short changes of the loop's inputs; mapMutex guards the map,
// the current position and the queued slave-id changes and is never held
// across a bus transaction, a gripper call, a signal or a wait. Locks are taken
// in that order, then a gripper's own; signals are emitted after unlocking.
class GripperList : public QThread
{
    Q_OBJECT

public:
    static const int __maxGripperCommunicationRetries;

    GripperList(const std::shared_ptr<GripperScanner>& scanner, bool considerToolPort, QObject* parent = nullptr);
    // Stops and joins a thread that still runs before the members go.
    ~GripperList() override;

    // Entry points for other threads; each returns once its effect is in place
    // or its wait has ended.
    bool requestBlockingScan();
    void disconnectFromDevice();
    // Throws TimeoutException when the expected grippers are not found in time.
    void unpauseAndForceReconnection(const GripperReconnectionInfo& info);
    void cancelForceReconnection();
    // Throws GripperNotFoundException for an unknown old id.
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
        ModbusDisconnect,
    };
    using GripperMap = QMap<quint8, std::shared_ptr<VK2FingerGripper>>;
    using Signal = void (GripperList::*)();

    void runStep();
    void closeToolPortIfRequested();
    void discoverIfDue();
    void discoverState();
    std::unique_ptr<GripperScanResults> scanForReconnection(const GripperReconnectionInfo& info);
    std::unique_ptr<GripperScanResults> scanWithoutReconnection();
    void applyScanResults(const std::unique_ptr<GripperScanResults>& results);
    void syncSlaveIdToScanResults(const std::unique_ptr<GripperScanResults>& results);
    void selectNextSlaveState();
    void updateInputState();
    void updateOutputState();
    bool changeSlaveId(quint8 oldId, quint8 newId);
    void removeInvalidGripperAndScheduleScan(quint8 slaveId);
    bool isAlreadyConnectedToReconnectionPort(const QString& portName) const;
    bool isForceReconnectionToSpecificPort(const QString& portName) const;
    bool areAllSlaveIdsInMap(const GripperMap& map, const std::vector<quint8>& slaveIds) const;
    // The gripper at the current position, or null at the end of the map.
    std::shared_ptr<VK2FingerGripper> currentGripperObject() const;
    void setState(GripperListState newState, int newPrintableState);
    // Signals of a step are emitted once its lock is released.
    void emitAfterStep(Signal signal);
    void emitSignalsDue();

    std::shared_ptr<VKModbusCustom> modbus;
    GripperMap grippers;
    GripperMap::iterator currentGripper;
    QMap<quint8, quint8> pendingSlaveIdUpdates;
    std::atomic<GripperListState> state{GripperListState::Discover};
    std::atomic<int> printableState{0};
    std::shared_ptr<GripperScanner> scanner;
    std::unique_ptr<GripperReconnectionInfo> reconnectionInfo;
    std::atomic<bool> paused{false};
    std::atomic<bool> considerToolPort;
    std::atomic<bool> scanRequested{false};
    std::atomic<bool> autoScanEnabled{true};
    std::atomic<bool> blockingScanRequested{false};
    std::atomic<quint16> throttleMs{50};
    std::atomic<bool> toolPortCloseRequested{false};
    mutable std::mutex stepMutex;
    mutable std::mutex mapMutex;

    // Only the list thread touches these.
    std::chrono::steady_clock::time_point lastDiscoveryEnd;
    std::vector<Signal> signalsDue;
};

} // namespace Gripper
