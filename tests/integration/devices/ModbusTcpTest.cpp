#include "LogCapture.h"
#include "ModbusTcpServer.h"
#include "TextClient.h"
#include "devices/VKModbusTCP.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class ModbusTcpTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isReady()); }

    ModbusTcpServer server;
    VKModbusTCP modbus{{QStringLiteral("127.0.0.1"), server.port()}};
};

TEST(ModbusTcpSetupTest, TheConstructorLogsTheServerAndSetsTheTiming)
{
    LogCapture log;
    VKModbusTCP modbus({QStringLiteral("127.0.0.1"), 5020});
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Info: VKModbusTCP:  \"127.0.0.1\" : 5020")});
    EXPECT_EQ(modbus.getConstraints().getTimeout(), 100);
    EXPECT_EQ(modbus.getConstraints().getTimeoutFactor(), 10);
    EXPECT_EQ(modbus.getConstraints().getRetries(), 10);
    EXPECT_EQ(modbus.hostAddress(), QStringLiteral("127.0.0.1"));
    modbus.setPortName(QStringLiteral("ttyUSB0"));
    modbus.setBaudRate(QSerialPort::Baud19200);
    EXPECT_TRUE(modbus.getPortName().isEmpty());
}

TEST_F(ModbusTcpTest, ReadsInputRegistersAndWritesHoldingRegisters)
{
    LogCapture log;
    QSignalSpy connected(&modbus, &VKModbusAbstract::connected);
    ASSERT_TRUE(modbus.connectToDevice());
    EXPECT_TRUE(log.contains(QStringLiteral("Info: VKModbusTCP: connection succeeded for try 1")));
    EXPECT_EQ(connected.count(), 1);

    EXPECT_EQ(modbus.readRegisters(9, 100, 2), (QVector<quint16>{1100, 1101}));
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NoError);
    EXPECT_TRUE(modbus.writeRegisters(9, 5, {77, 78}));
    EXPECT_EQ(server.holdingRegister(5), 77);
    EXPECT_EQ(server.holdingRegister(6), 78);
    EXPECT_EQ(modbus.readRegisters(9, 5, 2, QModbusDataUnit::HoldingRegisters), (QVector<quint16>{77, 78}));
}

TEST_F(ModbusTcpTest, WithoutAConnectionAWriteSendsNothingAndAReadIsRefused)
{
    EXPECT_FALSE(modbus.writeRegisters(9, 5, {1}));
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NotConnectedError);
    EXPECT_TRUE(modbus.readRegisters(9, 100, 2).isEmpty());
    EXPECT_EQ(modbus.error(), VKModbusAbstract::InternalError);
    EXPECT_EQ(server.holdingRegister(5), 0);
}

TEST_F(ModbusTcpTest, AnExceptionReplyIsAnInternalErrorWithItsCodeLogged)
{
    ASSERT_TRUE(modbus.connectToDevice());
    LogCapture log;
    EXPECT_TRUE(modbus.readRegisters(9, 300, 2).isEmpty());
    EXPECT_EQ(modbus.error(), VKModbusAbstract::InternalError);
    EXPECT_FALSE(modbus.writeRegisters(9, 300, {1}));
    EXPECT_EQ(modbus.error(), VKModbusAbstract::InternalError);
    const QStringList lines =
        log.messages().filter(QStringLiteral("Critical: Error received during write to slave  9  [ 300 ]:"));
    ASSERT_EQ(lines.size(), 1) << log.messages().join('\n').toStdString();
    // Exception code 2, illegal data address.
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(": code:  2"))) << lines.first().toStdString();
}

TEST_F(ModbusTcpTest, AReplyThatNeverComesTimesOutInTheClient)
{
    ASSERT_TRUE(modbus.connectToDevice());
    QElapsedTimer clock;
    clock.start();
    // The server ignores slave ids it does not serve.
    EXPECT_TRUE(modbus.readRegisters(5, 100, 2).isEmpty());
    EXPECT_EQ(modbus.error(), VKModbusAbstract::TimeoutError);
    // 666 ms for the request and for each of the client's three retries.
    EXPECT_GE(clock.elapsed(), 4 * 666 - 50);
}

TEST_F(ModbusTcpTest, AServerThatGoesAwayIsReportedOnce)
{
    ASSERT_TRUE(modbus.connectToDevice());
    ASSERT_EQ(modbus.readRegisters(9, 100, 1), QVector<quint16>{1100});
    QSignalSpy disconnected(&modbus, &VKModbusAbstract::disconnected);
    server.stop();
    ASSERT_TRUE(disconnected.wait(3000));
    EXPECT_FALSE(modbus.isConnected());
    EXPECT_TRUE(modbus.readRegisters(9, 100, 1).isEmpty());
    EXPECT_EQ(modbus.error(), VKModbusAbstract::InternalError);
    EXPECT_FALSE(modbus.writeRegisters(9, 5, {1}));
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NotConnectedError);
    EXPECT_EQ(disconnected.count(), 1);
}

TEST(ModbusTcpUnreachableTest, ConnectingGivesUpAfterItsRetries)
{
    const int port = freeTcpPorts(1).first();
    VKModbusTCP modbus({QStringLiteral("127.0.0.1"), port});
    // Short settings: three tries of 30 ms.
    modbus.setConstraints(Gripper::ModbusConstraints(30, 10, 3));
    LogCapture log;
    EXPECT_FALSE(modbus.connectToDevice());
    const QStringList failures = log.messages().filter(QStringLiteral("VKModbusTCP: connection failed for try"));
    EXPECT_EQ(failures, (QStringList{"Info: VKModbusTCP: connection failed for try 1",
                                     "Info: VKModbusTCP: connection failed for try 2",
                                     "Info: VKModbusTCP: connection failed for try 3"}));
    EXPECT_EQ(log.messages().filter(QStringLiteral("Info:   error: QModbusDevice::ConnectionError")).size(), 3)
        << log.messages().join('\n').toStdString();
}

} // namespace
