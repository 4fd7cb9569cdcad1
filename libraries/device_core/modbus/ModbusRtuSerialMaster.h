#pragma once

#include "FreeSerialPorts.h"
#include "ModbusRtuExchange.h"
#include "SerialRtuLine.h"

#include <QSerialPort>

namespace Gripper {

// A Modbus RTU master on a serial port, over one edition's transport interface
// (Transport derives from ModbusTransport): the port with its 8N1 framing, the
// connection, and the transactions of ModbusRtuExchange, each reported through
// setError. The edition decides how a slice of the wait for a reply is spent.
template <class Transport>
class ModbusRtuSerialMaster : public Transport
{
public:
    explicit ModbusRtuSerialMaster(QObject* parent) : Transport(parent), line(serialPort), exchange(line)
    {
        serialPort.setDataBits(QSerialPort::Data8);
        serialPort.setParity(QSerialPort::NoParity);
        serialPort.setStopBits(QSerialPort::OneStop);
        // The port is a member, so it always lives on this object's thread; a direct
        // connection also holds while the object is destroyed after that thread ended.
        QObject::connect(
            &serialPort, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onSerialPortErrorOccurred(error); }, Qt::DirectConnection);
    }

    ~ModbusRtuSerialMaster() override
    {
        if (serialPort.isOpen())
            serialPort.close();
    }

    bool connectToDevice() override { return serialPort.isOpen() || serialPort.open(QIODevice::ReadWrite); }

    void disconnectFromDevice() override
    {
        if (serialPort.isOpen())
            serialPort.close();
    }

    bool isConnected() const override { return serialPort.isOpen(); }
    QString getPortName() const override { return serialPort.portName(); }
    void setPortName(const QString& portName) { serialPort.setPortName(portName); }
    // Both directions; takes effect at once on an open port.
    void setBaudRate(QSerialPort::BaudRate baudRate) override { serialPort.setBaudRate(baudRate); }
    qint32 getBaudrate() const { return serialPort.baudRate(); }

    // A vanished adapter must end the connected state; a serial time-out is harmless.
    void onSerialPortErrorOccurred(QSerialPort::SerialPortError error)
    {
        if (serialPort.isOpen() && error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
            serialPort.close();
    }

    // The device paths of the USB serial ports that no other process holds.
    static QVector<QString> getAvailablePorts() { return FreeSerialPorts::freeUsbPorts(); }

protected:
    // Waits up to 10 ms for more bytes on port; false ends the wait for a reply.
    virtual bool waitForReplySlice(QSerialPort& port) = 0;

    QVector<quint16> readHoldingRegisters(quint8 slaveId, quint16 address, quint16 count)
    {
        const ModbusRtuExchange::Outcome outcome =
            exchange.read(slaveId, address, count, this->getConstraints(), waitSlice());
        this->setError(outcome.error);
        return outcome.values;
    }

    bool writeMultipleRegisters(quint8 slaveId, quint16 address, const QVector<quint16>& values)
    {
        const ModbusRtuExchange::Outcome outcome =
            exchange.write(slaveId, address, values, this->getConstraints(), waitSlice());
        this->setError(outcome.error);
        return outcome.error == ModbusTransport::NoError;
    }

    QSerialPort serialPort;

private:
    ModbusRtuExchange::WaitSlice waitSlice()
    {
        return [this] { return waitForReplySlice(serialPort); };
    }

    SerialRtuLine line;
    ModbusRtuExchange exchange;
};

} // namespace Gripper
