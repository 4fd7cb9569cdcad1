#pragma once

#include "Eventually.h"
#include "GripperSimulator.h"
#include "ListedSerialPorts.h"
#include "LogCapture.h"
#include "list/GripperList.h"

#include <gtest/gtest.h>
#include <memory>

// Slave ids of the input reads (three registers at 2000) among request frames.
inline QList<int> inputReads(const QStringList& frames)
{
    QList<int> slaveIds;
    for (const QString& frame : frames) {
        if (frame.mid(2, 10) == QLatin1String("0307d00003"))
            slaveIds.append(frame.left(2).toInt(nullptr, 16));
    }
    return slaveIds;
}

// A gripper list over the simulated bus, whose port the list's scans find;
// the list is not started. Messages are captured from the start.
class ListOnSimulatedBus : public testing::Test
{
protected:
    explicit ListOnSimulatedBus(const QList<int>& slaveIds, bool considerToolPort = false,
                                const QString& linkPath = {})
        : simulator(slaveIds, linkPath), slaveIds(slaveIds)
    {
        ports = std::make_shared<ListedSerialPorts>(QStringList{simulator.portPath()});
        list = std::make_unique<Gripper::GripperList>(scannerOver(ports), considerToolPort);
    }

    void SetUp() override { ASSERT_TRUE(simulator.isReady()); }

    // Starts the list and waits until it polls every simulated gripper.
    void startAndFindAll()
    {
        list->start();
        ASSERT_TRUE(eventually([this] { return findsAll(); }, 10000))
            << list->getDiscoveredSlaveIds().size() << " grippers, " << list->getPrintableState().constData();
    }

    bool findsAll() const
    {
        QVector<quint8> expected;
        for (int id : slaveIds)
            expected.append(static_cast<quint8>(id));
        std::sort(expected.begin(), expected.end());
        return list->getDiscoveredSlaveIds() == expected && list->getPrintableState() == "RUNNING";
    }

    bool logged(const QString& entry) const { return log.contains(entry); }

    LogCapture log;
    GripperSimulator simulator;
    QList<int> slaveIds;
    std::shared_ptr<ListedSerialPorts> ports;
    std::unique_ptr<Gripper::GripperList> list;
};

// A list that starts paused and can find grippers only through a reconnection.
class Reconnection : public ListOnSimulatedBus
{
protected:
    Reconnection() : ListOnSimulatedBus({9})
    {
        list = std::make_unique<Gripper::GripperList>(scannerOver(std::make_shared<ListedSerialPorts>(QStringList())),
                                                      false);
        list->setPauseAllInteractions(true);
        list->start();
    }
};

