/*
 * Runs Modbus TCP transactions as blocking calls on top of an asynchronous client. Each request
 * hands back a reply that a ReplyPointer owns. waitUntilFinished spins a local event loop until
 * that reply ends or a bound runs out. outcomeOf then turns the reply into the transport's error,
 * and setError records it. connectToDevice works the same way: it starts a connection and waits,
 * while processing events, for the base's connected signal. It then reads the client's state
 * itself to decide whether the attempt succeeded.
 */
#include "VKModbusTCP.h"

#include "qt/EventLoopWaits.h"

#include <QDebug>
#include <chrono>
#include <memory>

namespace {

// This is the budget for all tries of one request. The constructor splits it evenly: a client that
// reports 3 retries gets 2000 / 3 = 666 ms per try, because integer division drops the rest.
constexpr int replyTimeoutBudgetMs = 2000;
// This value is logged as the code when the raw result is not a Modbus exception response, for
// example after a time-out.
constexpr quint8 notAnException = 0xFF;

// A reply is released once it has finished: its signal has been delivered by then.
using ReplyPointer = std::unique_ptr<QModbusReply>;

// Only NoError and TimeoutError are kept apart; every other device error, whether protocol,
// connection or reply abort, becomes InternalError.
VKModbusAbstract::VKModbusError errorOf(QModbusDevice::Error error)
{
    switch (error) {
    case QModbusDevice::NoError:
        return VKModbusAbstract::NoError;
    case QModbusDevice::TimeoutError:
        return VKModbusAbstract::TimeoutError;
    default:
        return VKModbusAbstract::InternalError;
    }
}

// A reply that did not finish within its bound has timed out.
VKModbusAbstract::VKModbusError outcomeOf(const QModbusReply& reply, bool finished)
{
    // An unfinished reply counts as timed out whatever its error() says, because the error of a
    // pending reply is not final.
    return finished ? errorOf(reply.error()) : VKModbusAbstract::TimeoutError;
}

quint8 exceptionCodeOf(const QModbusReply& reply)
{
    const QModbusResponse answer = reply.rawResult();
    return answer.isException() ? static_cast<quint8>(answer.exceptionCode()) : notAnException;
}

} // namespace

VKModbusTCP::VKModbusTCP(const VKModbusTCPConfiguration& configuration, QObject* parent) : VKModbusAbstract(parent)
{
    // This is connected before any connection is started, so that no state change is missed by the
    // base handler behind the connected signal that connectToDevice waits for.
    connect(&modbusClient, &QModbusDevice::stateChanged, this, &VKModbusTCP::onModbusStateChanged);
    qInfo() << "VKModbusTCP: " << configuration.address << ":" << configuration.port;
    modbusClient.setConnectionParameter(QModbusDevice::NetworkPortParameter, configuration.port);
    modbusClient.setConnectionParameter(QModbusDevice::NetworkAddressParameter, configuration.address);
    // Dividing the budget by the number of tries keeps all tries of one request within about 2000
    // ms.
    modbusClient.setTimeout(replyTimeoutBudgetMs / modbusClient.numberOfRetries());
    setConstraints(Gripper::ModbusConstraints(100, 10, 10));
}

VKModbusTCP::~VKModbusTCP()
{
    // The client closes its connection as it goes: not a loss to report from a
    // transport that is itself going.
    modbusClient.disconnect(this);
}

bool VKModbusTCP::connectToDevice()
{
    const Gripper::ModbusConstraints constraints = getConstraints();
    // The loop also stops when the client is already connected: a transport connected before the
    // call makes no attempt and returns true.
    for (int attempt = 1; attempt <= constraints.getRetries() && !isConnected(); ++attempt) {
        modbusClient.connectDevice();
        // The wait processes events so that the client's socket can make progress. It returns as
        // soon as the signal comes, or after the constraints' timeout.
        qWaitForSignalWhileProcessingEvents(this, &VKModbusAbstract::connected,
                                            std::chrono::milliseconds(constraints.getTimeout()));
        // The state is checked again because the wait may have ended by time-out rather than by
        // the signal.
        if (isConnected()) {
            qInfo() << "VKModbusTCP: connection succeeded for try" << attempt;
            break;
        }
        qInfo() << "VKModbusTCP: connection failed for try" << attempt;
        if (modbusClient.error() != QModbusDevice::NoError)
            qInfo() << "  error:" << modbusClient.error() << modbusClient.errorString();
    }
    return isConnected();
}

void VKModbusTCP::disconnectFromDevice()
{
    modbusClient.disconnectDevice();
}

bool VKModbusTCP::isConnected() const
{
    return modbusClient.state() == QModbusDevice::ConnectedState;
}

QString VKModbusTCP::getPortName() const
{
    return {};
}

void VKModbusTCP::setBaudRate(QSerialPort::BaudRate)
{
}

void VKModbusTCP::setPortName(const QString&)
{
}

QString VKModbusTCP::hostAddress() const
{
    return modbusClient.connectionParameter(QModbusDevice::NetworkAddressParameter).toString();
}

QVector<quint16> VKModbusTCP::readRegisters(quint8 slaveId, quint16 address, quint16 count)
{
    return readRegisters(slaveId, address, count, QModbusDataUnit::InputRegisters);
}

QVector<quint16> VKModbusTCP::readRegisters(quint8 slaveId, quint16 address, quint16 count,
                                            QModbusDataUnit::RegisterType type)
{
    // The client returns nullptr when it cannot send the request, for example while disconnected.
    // ReplyPointer deletes the reply when this scope ends.
    const ReplyPointer reply(
        modbusClient.sendReadRequest(QModbusDataUnit(type, address, QVector<quint16>(count, 0)), slaveId));
    if (!reply) {
        qInfo() << modbusClient.error() << ":" << modbusClient.errorString();
        setError(InternalError);
        return {};
    }
    // The outcome is recorded even when it is NoError, so a successful read clears an error left
    // by an earlier transaction.
    const VKModbusError outcome = outcomeOf(*reply, waitUntilFinished(*reply));
    setError(outcome);
    // On success this returns count values read from address onward. On any failure it returns an
    // empty vector, so callers must tell a failure apart through the recorded error.
    return outcome == NoError ? reply->result().values() : QVector<quint16>();
}

bool VKModbusTCP::writeRegisters(quint8 slaveId, quint16 address, const QVector<quint16>& values)
{
    if (!isConnected()) {
        setError(NotConnectedError);
        return false;
    }
    const ReplyPointer reply(
        modbusClient.sendWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, address, values), slaveId));
    if (!reply) {
        qCritical() << "No response received during write to slave " << int(slaveId) << " [" << address << "]";
        setError(InternalError);
        return false;
    }
    // The same outcome rules as for reads apply here: an unfinished reply counts as a time-out.
    const VKModbusError outcome = outcomeOf(*reply, waitUntilFinished(*reply));
    setError(outcome);
    if (outcome != NoError)
        qCritical() << "Error received during write to slave " << int(slaveId) << " [" << address << "]: "
                    << reply->error() << ": " << reply->errorString() << ": code: " << int(exceptionCodeOf(*reply));
    return outcome == NoError;
}

QModbusReply* VKModbusTCP::readWriteAsync(quint8 slaveId, const QModbusDataUnit& read, const QModbusDataUnit& write)
{
    // Nothing is waited for and nothing is stored in the transport's error. The result is nullptr
    // when the client cannot send the request.
    return modbusClient.sendReadWriteRequest(read, write, slaveId);
}

bool VKModbusTCP::waitUntilFinished(QModbusReply& reply) const
{
    // Each try may end in a reopening of the connection, which takes up to a try's time-out.
    const std::chrono::milliseconds bound(2 * (modbusClient.numberOfRetries() + 1) * modbusClient.timeout());
    // A reply that has already finished will not emit finished again; waiting on it would last the
    // whole bound.
    if (!reply.isFinished())
        qWaitForSignalWhileProcessingEvents(&reply, &QModbusReply::finished, bound);
    // The result comes from the reply's own state, not from whether the wait saw the signal.
    return reply.isFinished();
}
