/*
 * Checks the default timing constraints of VKModbusCustom and how VKModbusAbstract turns Qt Modbus
 * state changes into its connected and disconnected signals and decides on reconnecting.
 * QSignalSpy counts the signals, and no port name is ever set.
 */
#include "devices/VKModbusCustom.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(ToolModbusAbstractTest, TimingIsOneHundredMillisecondsTenPerRegisterAndFourRetries)
{
    const VKModbusCustom modbus;
    EXPECT_EQ(modbus.getConstraints().getTimeout(), 100);
    EXPECT_EQ(modbus.getConstraints().getTimeoutFactor(), 10);
    EXPECT_EQ(modbus.getConstraints().getRetries(), 4);
}

// An unconnected state that does not follow a connection reports nothing. After a connection,
// passing through the closing state still yields one disconnected signal, not two.
TEST(ToolModbusAbstractTest, EachLossOfTheConnectionIsReportedOnce)
{
    VKModbusCustom modbus;
    QSignalSpy connected(&modbus, &VKModbusAbstract::connected);
    QSignalSpy disconnected(&modbus, &VKModbusAbstract::disconnected);
    modbus.onModbusStateChanged(QModbusDevice::UnconnectedState);
    EXPECT_EQ(disconnected.count(), 0);

    modbus.onModbusStateChanged(QModbusDevice::ConnectedState);
    modbus.onModbusStateChanged(QModbusDevice::ClosingState);
    modbus.onModbusStateChanged(QModbusDevice::UnconnectedState);
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(disconnected.count(), 1);
}

// Without an error set, no reconnection is made. Once an error is set, reconnectDeviceOnError
// still returns false here and the device stays disconnected.
TEST(ToolModbusAbstractTest, ReconnectionFollowsOnlyAnError)
{
    VKModbusCustom modbus;
    EXPECT_FALSE(modbus.reconnectDeviceOnError());
    modbus.setError(VKModbusAbstract::TimeoutError);
    // Without a port name the port cannot open.
    EXPECT_TRUE(modbus.getPortName().isEmpty());
    EXPECT_FALSE(modbus.reconnectDeviceOnError());
    EXPECT_FALSE(modbus.isConnected());
}

} // namespace
