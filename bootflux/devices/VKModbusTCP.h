#pragma once

#include "ModbusTcpClient.h"
#include "VKModbusAbstract.h"
#include "VKModbusTCPConfiguration.h"

#include <QModbusDataUnit>
#include <QModbusReply>

// Modbus transport over TCP: each request is sent by the client and waited
// for in a local event loop, so that the caller sees a blocking call. Reads
// are of input registers (function 0x04), writes of holding registers.
// Connecting takes up to the constraints' retries, each given the
// constraints' timeout: (100, 10, 10) from the constructor.
class VKModbusTCP : public VKModbusAbstract
{
    Q_OBJECT

public:
    explicit VKModbusTCP(const VKModbusTCPConfiguration& configuration, QObject* parent = nullptr);
    ~VKModbusTCP() override;

    bool connectToDevice() override;
    void disconnectFromDevice() override;
    bool isConnected() const override;
    // Empty: a TCP server has no port name.
    QString getPortName() const override;
    QVector<quint16> readRegisters(quint8 slaveId, quint16 address, quint16 count) override;
    QVector<quint16> readRegisters(quint8 slaveId, quint16 address, quint16 count,
                                   QModbusDataUnit::RegisterType type);
    bool writeRegisters(quint8 slaveId, quint16 address, const QVector<quint16>& values) override;
    // No effect over TCP.
    void setBaudRate(QSerialPort::BaudRate baudRate) override;
    void setPortName(const QString& portName) override;

    // Sends a read-write request and returns its reply at once; the caller owns it.
    QModbusReply* readWriteAsync(quint8 slaveId, const QModbusDataUnit& read, const QModbusDataUnit& write);
    QString hostAddress() const;

private:
    // Runs a local event loop until the reply has finished, or for as long as
    // the client's tries and a reopening of its connection may take; true
    // when the reply has finished.
    bool waitUntilFinished(QModbusReply& reply) const;

    ModbusTcpClient modbusClient;
};
