#pragma once

#include "VKModbusCustom.h"

// The serial transport of the production line, where a device may be
// replugged at any moment: every failed transaction closes and reopens the
// port before it returns (the transaction itself is not repeated).
class VKModbusCustomProduction : public VKModbusCustom
{
    Q_OBJECT

public:
    // Each reconnects on an error, as after a transaction: a new transport has none.
    VKModbusCustomProduction(const QString& portName, WaitForResponseStrategy& strategy, QObject* parent = nullptr);
    VKModbusCustomProduction(const QString& portName, QObject* parent = nullptr);
    explicit VKModbusCustomProduction(QObject* parent = nullptr);

    void setError(VKModbusError error) override;
};
