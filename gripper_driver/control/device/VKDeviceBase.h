/*
 * Declares the base every bus device derives from. It provides register access addressed by slave
 * id on a transport that may be shared with other devices, a cache of identity registers, an error
 * state reported through errorOccurred, and the firmware and bootloader resets. The slave id and
 * the last error are atomic, so other threads can read them while the bus thread works.
 */
#pragma once

#include "VKModbusAbstract.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <atomic>
#include <memory>

namespace Gripper {

// What every device on the bus shares: its slave id on a shared transport, its
// cached identity, the command register and the serial bootloader detection.
class VKDeviceBase : public QObject
{
    Q_OBJECT

public:
    // Q_ENUM makes the names available to errorString and lets the value travel through queued
    // signals.
    enum VKDeviceError
    {
        NoError = 0,
        NotConnectedError = 1,
        CommunicationError = 2,
        InitilizationError = 3,
    };
    Q_ENUM(VKDeviceError)

    static const QString __bootLoaderRestartAddress;
    static const QString __bootLoaderFirmwareStartAddress;

    VKDeviceBase(const std::shared_ptr<VKModbusAbstract>& transport, quint16 slaveId, QObject* parent = nullptr);
    ~VKDeviceBase() override;

    virtual QString getFirmwareVersion();
    virtual bool detectBootloader(QSerialPort::BaudRate baudRate, unsigned int tries);
    virtual bool jumpToStBootloader(unsigned int window);

    quint16 getSlaveId() const;

    VKDeviceError error() const;
    QString errorString() const;
    void clearError();
    void setError(VKDeviceError error);

    QVector<quint16> modbusReadRegisters(quint16 address, quint16 count);
    bool modbusWriteRegisters(quint16 address, QVector<quint16> values);

    QString getSerialNumber();
    quint16 getProductionYear();
    quint16 getModelNumber();

    bool resetDeviceToFirmware();
    bool resetDeviceToBootloader(quint16 command, bool manual, unsigned int window);
    bool jumpToVeltrikBootloader(unsigned int window);
    void abortManualResetToBootLoader();

    bool setSerialNumberAndProductionYear(QString prefix, unsigned int number, quint16 year);

signals:
    void errorOccurred(Gripper::VKDeviceBase::VKDeviceError error);

protected:
    std::shared_ptr<VKModbusAbstract> transport() const;
    // Protected, so derived devices can change the id they are addressed by.
    void setSlaveId(quint16 slaveId);

private:
    QString readSerialNumber();
    quint16 readRegisterOr(quint16 address, quint16 fallback);
    bool writeBootloaderCommand(quint16 command);
    bool manualResetToBootloader(quint16 command, unsigned int window);

    // Times the manual reset window; abortManualResetToBootLoader stops it.
    QTimer resetTimer;
    std::atomic<quint16> slaveId;
    std::shared_ptr<VKModbusAbstract> modbus;
    // Identity cache: empty strings and the unknown sentinels mean the value has not been read
    // yet.
    QString serialNumber;
    quint16 productionYear;
    quint16 modelNumber;
    QString firmwareVersion;
    std::atomic<VKDeviceError> lastError;
};

} // namespace Gripper
