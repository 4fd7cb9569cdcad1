/*
 * Checks the Modbus timing chosen for a serial port from its name, the deadline it gives for a
 * register count, and the settings of a new transport and of one the factory builds without
 * opening it.
 */
#include "device/ModbusConstraintsFactory.h"
#include "device/VKModbusCustomFactory.h"

#include <gtest/gtest.h>

using namespace Gripper;

namespace {

struct PortTimeoutRow
{
    const char* portName;
    int timeoutMs;
};

class ModbusConstraintsFactoryTest : public testing::TestWithParam<PortTimeoutRow>
{
};

TEST_P(ModbusConstraintsFactoryTest, ChoosesTheTimeoutByPortName)
{
    const ModbusConstraints constraints =
        ModbusConstraintsFactory().getModbusConstraints(QString::fromLatin1(GetParam().portName));
    EXPECT_EQ(constraints.getTimeout(), GetParam().timeoutMs);
    EXPECT_EQ(constraints.getTimeoutFactor(), 10);
    EXPECT_EQ(constraints.getRetries(), 2);
}

// ttyACM ports get 200 ms, and ttyVirtualTool and tnt ports 100 ms, whether given bare or as a
// path. Every other name gets 32 ms, including the upper-case TTYACM0 and the empty name.
INSTANTIATE_TEST_SUITE_P(PortNames, ModbusConstraintsFactoryTest,
                         testing::Values(PortTimeoutRow{"ttyACM0", 200}, PortTimeoutRow{"/dev/ttyACM3", 200},
                                         PortTimeoutRow{"ttyVirtualTool", 100}, PortTimeoutRow{"tnt0", 100},
                                         PortTimeoutRow{"/tmp/bus/tnt1", 100}, PortTimeoutRow{"ttyUSB0", 32},
                                         PortTimeoutRow{"ttyTool", 32}, PortTimeoutRow{"/dev/ur-ttylink/ttyTool", 32},
                                         PortTimeoutRow{"TTYACM0", 32}, PortTimeoutRow{"ttyS0", 32},
                                         PortTimeoutRow{"", 32}));

TEST(ModbusConstraintsTest, DeadlineGrowsWithTheRegisters)
{
    const ModbusConstraintsFactory factory;
    // Both deadlines fit the timeout plus ten per register: 32 + 3 × 10 = 62 and 200 + 3 × 10 =
    // 230.
    EXPECT_EQ(factory.getModbusConstraints(QStringLiteral("ttyUSB0")).deadlineFor(3), 62);
    EXPECT_EQ(factory.getModbusConstraints(QStringLiteral("ttyACM0")).deadlineFor(3), 230);
}

TEST(VKModbusCustomFactoryTest, CreatesAnUnopenedTransportWithThePortsTiming)
{
    const auto modbus = VKModbusCustomFactory().createModbus(QStringLiteral("ttyACM0"), QSerialPort::Baud19200);
    EXPECT_EQ(modbus->getPortName(), QStringLiteral("ttyACM0"));
    EXPECT_EQ(modbus->getBaudrate(), 19200);
    EXPECT_EQ(modbus->getConstraints().getTimeout(), 200);
    // Creating the transport leaves it unconnected and with no error set.
    EXPECT_FALSE(modbus->isConnected());
    EXPECT_EQ(modbus->error(), VKModbusAbstract::NoError);
}

TEST(VKModbusCustomTest, NewTransportHasTheDefaultTiming)
{
    const VKModbusCustom modbus;
    EXPECT_EQ(modbus.getConstraints().deadlineFor(0), 20);
    EXPECT_EQ(modbus.getConstraints().getTimeoutFactor(), 10);
    EXPECT_EQ(modbus.errorString(), QStringLiteral("NoError"));
}

} // namespace
