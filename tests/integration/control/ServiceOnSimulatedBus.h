#pragma once

#include "GripperSimulator.h"
#include "LogCapture.h"
#include "UpgradeToolStandIn.h"
#include "list/GripperList.h"
#include "service/GripperService.h"
#include "upgrade/GripperFirmwareUpgradeService.h"

#include <QTest>
#include <gtest/gtest.h>

// A gripper service over a running gripper list that a forced reconnection
// sent to the simulated grippers.
class ServiceOnSimulatedBus : public ::testing::Test
{
protected:
    // Upper bound in ms for every wait on the list, the log or the tool process.
    static constexpr int waitMs = 15000;
    static constexpr int serialNumberRegister = 512;

    explicit ServiceOnSimulatedBus(const QList<int>& slaveIds = {9, 2}, const QString& linkPath = {})
        : simulator(slaveIds, linkPath), slaveIds(slaveIds)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_TRUE(tool.isReady());
        // Each slave gets its own id as its serial number before the list scans, so no two
        // grippers report the same one.
        for (int id : slaveIds)
            simulator.setRegister(id, serialNumberRegister, id);
        auto scanner = std::make_shared<Gripper::GripperScanner>(
            std::make_shared<Gripper::ModbusConstraintsFactory>(), std::make_shared<Gripper::GripperScanResultsFactory>(),
            std::make_shared<Gripper::VK2FingerGripperFinder>(), std::make_shared<Gripper::SerialPortProvider>());
        list = std::make_shared<Gripper::GripperList>(scanner, false);
        service = std::make_unique<Gripper::GripperService>(
            list, waiter,
            std::make_unique<Gripper::GripperFirmwareUpgradeService>(
                &process, std::make_shared<Gripper::VKModbusCustomFactory>(),
                std::make_shared<Gripper::VK2FingerGripperFactory>()));
        list->start();
        list->unpauseAndForceReconnection({simulator.portPath(), {}});
        // Both the slave count and the RUNNING state must hold at the same poll.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return service->getDiscoveredSlaveIds().size() == slaveIds.size() &&
                       service->getPrintableState() == QLatin1String("RUNNING");
            },
            waitMs));
    }

    void TearDown() override
    {
        list->requestInterruption();
        list->wait();
        tool.release();
        process.waitForFinished(std::chrono::milliseconds(waitMs));
    }

    bool logEventuallyContains(const QString& entry, int timeoutMs = waitMs)
    {
        return QTest::qWaitFor([&] { return log.contains(entry); }, timeoutMs);
    }

    // How often the list has been told to resume so far.
    int resumptions() const
    {
        // Counts the resume log line; tests compare the count before and after a call to tell
        // whether the list was told to resume.
        return log.messages().count(
            QStringLiteral("Info: All interactions from the Gripper List main thread will be resumed"));
    }

    QString logText() const
    {
        return log.messages().join(QLatin1Char('\n'));
    }

    GripperSimulator simulator;
    const QList<int> slaveIds;
    UpgradeToolStandIn tool{0, true};
    QProcessWrapper process;
    LogCapture log;
    // A test may replace it before SetUp.
    std::shared_ptr<Gripper::GripperSignalWaiter> waiter = std::make_shared<Gripper::GripperSignalWaiter>();
    std::shared_ptr<Gripper::GripperList> list;
    std::unique_ptr<Gripper::GripperService> service;
};
