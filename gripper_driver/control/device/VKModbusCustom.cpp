#include "VKModbusCustom.h"

#include "ModbusRtuFrame.h"
#include "qt/EventLoopWaits.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <chrono>

namespace Gripper {

namespace {

constexpr int writeTimeoutMs = 50;
constexpr std::chrono::milliseconds replySlice{10};

VKModbusAbstract::VKModbusError errorOf(ModbusRtuFrame::ReplyCheck check)
{
    switch (check) {
    case ModbusRtuFrame::ReplyCheck::Valid:
        return VKModbusAbstract::NoError;
    case ModbusRtuFrame::ReplyCheck::BadCrc:
        return VKModbusAbstract::BadCrcError;
    case ModbusRtuFrame::ReplyCheck::NotAReply:
        break;
    }
    return VKModbusAbstract::TimeoutError;
}

} // namespace

VKModbusCustom::VKModbusCustom(QObject* parent) : VKModbusAbstract(parent)
{
    initialize();
}

VKModbusCustom::VKModbusCustom(const QString& portName, QObject* parent) : VKModbusAbstract(parent)
{
    initialize();
    setPortName(portName);
}

VKModbusCustom::~VKModbusCustom()
{
    serialPort.close();
}

void VKModbusCustom::initialize()
{
    serialPort.setDataBits(QSerialPort::Data8);
    serialPort.setParity(QSerialPort::NoParity);
    serialPort.setStopBits(QSerialPort::OneStop);
    // The port is a member, so it always lives on this object's thread; a direct
    // connection also holds while the object is destroyed after that thread ended.
    connect(&serialPort, &QSerialPort::errorOccurred, this, &VKModbusCustom::onSerialPortErrorOccurred,
            Qt::DirectConnection);
}

bool VKModbusCustom::connectToDevice()
{
    return serialPort.isOpen() || serialPort.open(QIODevice::ReadWrite);
}

void VKModbusCustom::disconnectFromDevice()
{
    serialPort.close();
}

bool VKModbusCustom::isConnected()
{
    return serialPort.isOpen();
}

QString VKModbusCustom::getPortName() const
{
    return serialPort.portName();
}

void VKModbusCustom::setPortName(const QString& portName)
{
    serialPort.setPortName(portName);
}

void VKModbusCustom::setBaudRate(QSerialPort::BaudRate baudRate)
{
    serialPort.setBaudRate(baudRate);
}

qint32 VKModbusCustom::getBaudrate() const
{
    return serialPort.baudRate();
}

void VKModbusCustom::onSerialPortErrorOccurred(QSerialPort::SerialPortError error)
{
    // A vanished adapter must end the connected state; a serial time-out is harmless.
    if (serialPort.isOpen() && error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
        serialPort.close();
}

QVector<quint16> VKModbusCustom::readRegisters(quint8 slaveId, quint16 address, quint16 count)
{
    QByteArray reply;
    const VKModbusError outcome = exchange(ModbusRtuFrame::readRequest(slaveId, address, count),
                                           ModbusRtuFrame::readReplyLength(count), count, reply);
    setError(outcome);
    return outcome == NoError ? ModbusRtuFrame::readReplyValues(reply, count) : QVector<quint16>();
}

bool VKModbusCustom::writeRegisters(quint8 slaveId, quint16 address, QVector<quint16> values)
{
    QByteArray reply;
    const VKModbusError outcome = exchange(ModbusRtuFrame::writeRequest(slaveId, address, values),
                                           ModbusRtuFrame::writeReplyLength, values.size(), reply);
    setError(outcome);
    return outcome == NoError;
}

VKModbusAbstract::VKModbusError VKModbusCustom::exchange(const QByteArray& request, int expectedLength, int registers,
                                                         QByteArray& reply)
{
    // A handler run by this transaction's wait must not interleave a request of
    // its own with ours, nor take our reply for its own.
    if (transactionInProgress)
        return InternalError;
    const QScopedValueRollback<bool> inProgress(transactionInProgress, true);
    if (!serialPort.isOpen())
        return NotConnectedError;
    // Late bytes of an earlier reply must not be taken for this one's.
    serialPort.clear(QSerialPort::Input);
    serialPort.write(request);
    QElapsedTimer clock;
    clock.start();
    if (!serialPort.waitForBytesWritten(writeTimeoutMs))
        return TimeoutError;
    waitForReply(expectedLength, getConstraints().deadlineFor(registers), clock.elapsed());
    reply = serialPort.readAll();
    const auto slaveId = static_cast<quint8>(request.at(0));
    const auto function = static_cast<quint8>(request.at(1));
    return errorOf(ModbusRtuFrame::checkReply(reply, slaveId, function, expectedLength));
}

void VKModbusCustom::waitForReply(int expectedLength, int deadlineMs, qint64 elapsedAtStart)
{
    QElapsedTimer clock;
    clock.start();
    // Each slice ends early when bytes come in, so a complete reply is taken at once.
    while (serialPort.isOpen() && elapsedAtStart + clock.elapsed() < deadlineMs
           && serialPort.bytesAvailable() < expectedLength)
        qWaitForSignalWhileProcessingEvents(&serialPort, &QSerialPort::readyRead, replySlice);
}

} // namespace Gripper
