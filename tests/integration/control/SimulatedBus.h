#pragma once

#include "Eventually.h"
#include "GripperSimulator.h"
#include "device/VKModbusCustomFactory.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A test with a simulated bus and a transport opened on it; the "tnt" link
// gives the transport the 100 ms timing of simulated ports.
class SimulatedBus : public testing::Test
{
protected:
    explicit SimulatedBus(const QList<int>& slaveIds = {9}) : simulator(slaveIds)
    {
        modbus = Gripper::VKModbusCustomFactory().createModbus(simulator.portPath(), QSerialPort::Baud115200);
    }

    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_TRUE(modbus->connectToDevice());
    }

    // Polls a condition until it holds or the time-out expires.
    static bool eventually(const std::function<bool()>& condition, int timeoutMs = 3000)
    {
        return ::eventually(condition, timeoutMs);
    }

    GripperSimulator simulator;
    std::shared_ptr<Gripper::VKModbusCustom> modbus;
};
