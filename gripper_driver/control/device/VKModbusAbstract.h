#pragma once

#include "modbus/ModbusTransport.h"

#include <QModbusDevice>
#include <QVector>

namespace Gripper {

// A Modbus master as the device classes see it: registers read and written
// for a slave id, with the outcome kept and reported as ModbusTransport does.
class VKModbusAbstract : public ModbusTransport
{
    Q_OBJECT

public:
    explicit VKModbusAbstract(QObject* parent = nullptr);
    ~VKModbusAbstract() override;

    virtual QVector<quint16> readRegisters(quint8 slaveId, quint16 address, quint16 count) = 0;
    virtual bool writeRegisters(quint8 slaveId, quint16 address, QVector<quint16> values) = 0;

public slots:
    void onModbusStateChanged(QModbusDevice::State state);
};

} // namespace Gripper
