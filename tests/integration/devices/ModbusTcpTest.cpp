/*
 * Integration tests for VKModbusTCP, first against a local Modbus TCP server and then against a
 * scripted peer that rewrites each answer before sending it. The first group checks the
 * constructor's log line and default timing, register and coil reads, writes, a combined
 * read-write request, and how failures are classified. A write without a connection gives
 * NotConnectedError; a refused read or an exception reply gives InternalError; a missing reply
 * gives TimeoutError. The scripted tests build their changes from Change functions, and one check
 * helper verifies the error each change causes, that the call ends within callLimitMs, and that
 * the next read returns the right values.
 */
#include "LogCapture.h"
#include "ModbusTcpServer.h"
#include "QtPrinters.h"
#include "ScriptedModbusTcpPeer.h"
#include "TextClient.h"
#include "devices/VKModbusTCP.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

class ModbusTcpTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isReady()); }

    ModbusTcpServer server;
    // The server is declared first, so its port is known when the client is built.
    VKModbusTCP modbus{{QStringLiteral("127.0.0.1"), server.port()}};
};

TEST(ModbusTcpSetupTest, TheConstructorLogsTheServerAndSetsTheTiming)
{
    LogCapture log;
    // Nothing is connected here; only the constructor's log and settings are checked.
    VKModbusTCP modbus({QStringLiteral("127.0.0.1"), 5020});
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Info: VKModbusTCP:  \"127.0.0.1\" : 5020")});
    // The default timing is a 100 ms timeout, a factor of 10 and 10 retries.
    EXPECT_EQ(modbus.getConstraints().getTimeout(), 100);
    EXPECT_EQ(modbus.getConstraints().getTimeoutFactor(), 10);
    EXPECT_EQ(modbus.getConstraints().getRetries(), 10);
    EXPECT_EQ(modbus.hostAddress(), QStringLiteral("127.0.0.1"));
    // Serial settings have no effect on this transport, and the port name stays empty.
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

    // Without a register type the call reads input registers. The server holds 1100 and 1101 at
    // addresses 100 and 101.
    EXPECT_EQ(modbus.readRegisters(9, 100, 2), (QVector<quint16>{1100, 1101}));
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NoError);
    EXPECT_TRUE(modbus.writeRegisters(9, 5, {77, 78}));
    EXPECT_EQ(server.holdingRegister(5), 77);
    EXPECT_EQ(server.holdingRegister(6), 78);
    EXPECT_EQ(modbus.readRegisters(9, 5, 2, QModbusDataUnit::HoldingRegisters), (QVector<quint16>{77, 78}));
}

TEST_F(ModbusTcpTest, ReadsCoilsAndReadsAndWritesInOneRequest)
{
    ASSERT_TRUE(modbus.connectToDevice());
    // Coils come back one per element, as 0 or 1.
    EXPECT_EQ(modbus.readRegisters(9, 2, 10, QModbusDataUnit::Coils),
              (QVector<quint16>{0, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NoError);

    // The unique_ptr owns the reply and deletes it when the test ends.
    const std::unique_ptr<QModbusReply> reply(
        modbus.readWriteAsync(9, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 20, 3),
                              QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 21, QVector<quint16>{7, 8})));
    ASSERT_NE(reply, nullptr);
    // The reply comes back before the answer, and the wait allows up to 3 s.
    EXPECT_FALSE(reply->isFinished());
    QSignalSpy finished(reply.get(), &QModbusReply::finished);
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(reply->error(), QModbusDevice::NoError) << reply->errorString().toStdString();
    // The write comes first: the read sees its values.
    EXPECT_EQ(reply->result().values(), (QVector<quint16>{0, 7, 8}));
    EXPECT_EQ(reply->result().startAddress(), 20);
}

TEST_F(ModbusTcpTest, WithoutAConnectionAWriteSendsNothingAndAReadIsRefused)
{
    // The write fails as NotConnectedError and register 5 stays 0. The read is refused with
    // InternalError instead.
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
    // The server answers address 300 with an exception, and both calls end in InternalError.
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
    // A successful read first shows the connection works before the server stops.
    ASSERT_EQ(modbus.readRegisters(9, 100, 1), QVector<quint16>{1100});
    QSignalSpy disconnected(&modbus, &VKModbusAbstract::disconnected);
    server.stop();
    ASSERT_TRUE(disconnected.wait(3000));
    EXPECT_FALSE(modbus.isConnected());
    // Once lost, the transport behaves as if never connected: reads give InternalError and writes
    // NotConnectedError.
    EXPECT_TRUE(modbus.readRegisters(9, 100, 1).isEmpty());
    EXPECT_EQ(modbus.error(), VKModbusAbstract::InternalError);
    EXPECT_FALSE(modbus.writeRegisters(9, 5, {1}));
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NotConnectedError);
    // The later failed calls do not emit disconnected again.
    EXPECT_EQ(disconnected.count(), 1);
}

TEST(ModbusTcpUnreachableTest, ConnectingGivesUpAfterItsRetries)
{
    // Nothing listens on this free port, so every try fails.
    const int port = freeTcpPorts(1).first();
    VKModbusTCP modbus({QStringLiteral("127.0.0.1"), port});
    // Short settings: three tries of 30 ms.
    modbus.setConstraints(Gripper::ModbusConstraints(30, 10, 3));
    LogCapture log;
    EXPECT_FALSE(modbus.connectToDevice());
    const QStringList failures = log.messages().filter(QStringLiteral("VKModbusTCP: connection failed for try"));
    // Each try logs one numbered line from 1 to 3, plus one ConnectionError line.
    EXPECT_EQ(failures, (QStringList{"Info: VKModbusTCP: connection failed for try 1",
                                     "Info: VKModbusTCP: connection failed for try 2",
                                     "Info: VKModbusTCP: connection failed for try 3"}));
    EXPECT_EQ(log.messages().filter(QStringLiteral("Info:   error: QModbusDevice::ConnectionError")).size(), 3)
        << log.messages().join('\n').toStdString();
}

// Each call on the transport ends within the client's tries: 666 ms each,
// four of them.
constexpr int callLimitMs = 3000;

using Change = ScriptedModbusTcpPeer::Change;

Change withByte(int index, char value)
{
    // Replaces the byte at index in the answer. In Modbus TCP, 3 is in the protocol id, 6 is the
    // unit id, 7 the function code and 9 part of a write's address.
    return [=](QByteArray answer) {
        answer[index] = value;
        return answer;
    };
}

// The answer to a read of another number of registers.
Change withRegisters(int count)
{
    return [=](const QByteArray& answer) {
        // Keeps the first nine bytes (header, function code and byte count) and appends 2 × count
        // bytes of 0x01. It then fixes the low length byte to unit, function, byte count and data,
        // and the byte count itself. For count 5 that is length 13, byte count 10 and 19 bytes in
        // all.
        QByteArray changed = answer.left(9) + QByteArray(2 * count, '\x01');
        changed[5] = static_cast<char>(3 + 2 * count);
        changed[8] = static_cast<char>(2 * count);
        return changed;
    };
}

QList<Change> everyTry(const Change& change)
{
    // Four copies, one for the request and one for each of the three retries.
    return {change, change, change, change};
}

// Keeps only the first nine bytes of the answer, so the rest never arrives.
const Change stalledAfterNineBytes = [](const QByteArray& answer) { return answer.left(9); };
// The length field claims four bytes more than come.
const Change lengthClaimingMore = [](QByteArray answer) {
    // Raises the low byte of the length field by 4.
    answer[5] = static_cast<char>(answer.at(5) + 4);
    return answer;
};

struct AnswerCase
{
    const char* name;
    // The changes apply to successive answers, one per try.
    QList<Change> changes;
    bool isWrite;
    VKModbusAbstract::VKModbusError expected;
};

// The transport on a scripted server that misbehaves as each test asks.
class ModbusTcpMisbehavingPeerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.isListening());
        ASSERT_TRUE(modbus.connectToDevice());
    }

    QVector<quint16> read() { return modbus.readRegisters(9, 100, 2); }
    bool write() { return modbus.writeRegisters(9, 5, {77, 78}); }

    // Makes the case's call on the answers its changes make; then a read gets the right values.
    void check(const AnswerCase& c);

    ScriptedModbusTcpPeer peer;
    VKModbusTCP modbus{{QStringLiteral("127.0.0.1"), peer.port()}};
    const QVector<quint16> rightValues{1100, 1101};
};

void ModbusTcpMisbehavingPeerTest::check(const AnswerCase& c)
{
    // The script covers this call only. The read that follows gets an unchanged answer, which
    // shows the connection is back in step.
    peer.script(c.changes);
    QElapsedTimer clock;
    clock.start();
    if (c.isWrite) {
        // A write reports success only when the case expects NoError.
        EXPECT_EQ(write(), c.expected == VKModbusAbstract::NoError);
    } else {
        // A failing read gives an empty vector, never partial values.
        EXPECT_EQ(read(), c.expected == VKModbusAbstract::NoError ? rightValues : QVector<quint16>());
    }
    EXPECT_EQ(modbus.error(), c.expected);
    EXPECT_LT(clock.elapsed(), callLimitMs);
    EXPECT_EQ(read(), rightValues);
    EXPECT_EQ(modbus.error(), VKModbusAbstract::NoError);
}

TEST_F(ModbusTcpMisbehavingPeerTest, AWrongAnswerIsAnErrorAndTheNextCallSucceeds)
{
    // The right answer with other values and the transaction id before its own.
    const Change earlierFirst = [](const QByteArray& answer) {
        // A copy with the transaction id one lower and byte 10, inside the first register value,
        // set to 0x55. It is sent ahead of the real answer, so taking it would yield the wrong
        // values.
        QByteArray earlier = answer;
        qToBigEndian(static_cast<quint16>(qFromBigEndian<quint16>(answer.constData()) - 1), earlier.data());
        earlier[10] = 0x55;
        return earlier + answer;
    };
    // A mismatched function code, unit id, protocol id, register count or unrecognised bytes give
    // InternalError. Trailing bytes, or an older transaction's answer ahead of the right one, are
    // passed over and give NoError.
    const AnswerCase cases[] = {
        {"another function code", {withByte(7, 0x03)}, false, VKModbusAbstract::InternalError},
        {"another unit id", {withByte(6, 10)}, false, VKModbusAbstract::InternalError},
        {"another protocol id", {withByte(3, 1)}, false, VKModbusAbstract::InternalError},
        {"five registers for two", {withRegisters(5)}, false, VKModbusAbstract::InternalError},
        {"one register for two", {withRegisters(1)}, false, VKModbusAbstract::InternalError},
        {"bytes that no answer begins with", {[](const QByteArray&) { return QByteArray(16, '\xa5'); }}, false,
         VKModbusAbstract::InternalError},
        {"a write answered with another function code", {withByte(7, 0x06)}, true, VKModbusAbstract::InternalError},
        {"a write answered for another address", {withByte(9, 0x06)}, true, VKModbusAbstract::InternalError},
        {"another unit id to a write", {withByte(6, 10)}, true, VKModbusAbstract::InternalError},
        // Right answers, with bytes around them that belong to no request of this call.
        {"bytes beyond the answer's length", {[](const QByteArray& answer) { return answer + QByteArray::fromHex("000102"); }},
         false, VKModbusAbstract::NoError},
        {"an answer to an earlier transaction first", {earlierFirst}, false, VKModbusAbstract::NoError},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
        // After each case a plain write must succeed too.
        EXPECT_TRUE(write());
    }
}

// The client's reply time-out, waited for: each try takes 666 ms.
TEST_F(ModbusTcpMisbehavingPeerTest, AnAnswerCutShortTimesOutWithinTheTriesAndTheNextCallSucceeds)
{
    // A cut-short answer on every try runs out the tries with TimeoutError. One cut-short try is
    // followed by a retry that succeeds.
    const AnswerCase cases[] = {
        {"a read stalled after nine bytes", everyTry(stalledAfterNineBytes), false,
         VKModbusAbstract::TimeoutError},
        {"a write whose length claims more", everyTry(lengthClaimingMore), true,
         VKModbusAbstract::TimeoutError},
        // A try that is cut short is retried on a connection in step.
        {"a read whose length claims more once", {lengthClaimingMore}, false, VKModbusAbstract::NoError},
        {"a write stalled once", {stalledAfterNineBytes}, true, VKModbusAbstract::NoError},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
        // In every case the transport stays connected.
        EXPECT_TRUE(modbus.isConnected());
    }
}

TEST_F(ModbusTcpMisbehavingPeerTest, AConnectionThatCannotBeReopenedIsLost)
{
    QSignalSpy disconnected(&modbus, &VKModbusAbstract::disconnected);
    peer.script({withByte(3, 1)});
    // A wrong protocol id fails the read, and the peer has still seen only one connection.
    EXPECT_TRUE(read().isEmpty());
    EXPECT_EQ(peer.connectionCount(), 1);
    peer.stopListening();
    QElapsedTimer clock;
    clock.start();
    // With the peer no longer listening, the next read ends in InternalError within the call
    // limit, the transport disconnects, and disconnected is emitted once.
    EXPECT_TRUE(read().isEmpty());
    EXPECT_EQ(modbus.error(), VKModbusAbstract::InternalError);
    EXPECT_LT(clock.elapsed(), callLimitMs);
    EXPECT_FALSE(modbus.isConnected());
    EXPECT_EQ(disconnected.count(), 1);
}

} // namespace
