#pragma once

#include "VKDeviceModel.h"
#include "VKModbusAbstract.h"

#include <QObject>
#include <QString>
#include <QVector>

// One device on a transport of the tool's device library: its slave id, the
// register access that turns the transport's outcome into a device error, its
// model and its cached identity (firmware version, serial number, production
// year), read at the addresses of its model. The transport is not owned.
class VKAbstractDeviceBase : public QObject
{
    Q_OBJECT

public:
    enum VKDeviceError
    {
        NoError = 0,
        InvalidDeviceError = 1,
        NotConnectedError = 2,
        CommunicationError = 3,
        InitilizationError = 4,
    };
    Q_ENUM(VKDeviceError)

    VKAbstractDeviceBase(VKModbusAbstract& transport, quint16 slaveId, QObject* parent = nullptr);
    ~VKAbstractDeviceBase() override;

    virtual bool updateInput();
    virtual bool updateOutput();
    virtual QString getBootloaderVersion();
    virtual int getDeviceType();

    quint8 getSlaveID() const;
    bool isConnected() const;

    VKDeviceError error() const { return lastError; }
    QString errorString() const;
    // Stores the error and emits errorOccurred with it, on every call.
    void setError(VKDeviceError error);
    // Clears the transport's error too; emits nothing.
    void clearError();

    QVector<quint16> modbusReadRegisters(quint16 address, quint16 count);
    bool modbusWriteRegisters(quint16 address, QVector<quint16> values);

    void setModel(VKDeviceModel model);
    VKDeviceModel getModel();
    // Takes the model from the firmware version text while it is unknown.
    void refreshModel();
    static VKDeviceModel getModel(const QString& firmwareVersion);
    static quint16 getSerialNumberRegisterAddress(VKDeviceModel model);
    static quint16 getProductionYearRegisterAddress(VKDeviceModel model);
    static quint16 getFirmwareRegisterAddress(VKDeviceModel model);

    bool refreshFirmwareVersion();
    QString getFirmwareVersion();
    // "ABCD-00042" from the four registers at address; empty when they cannot
    // be read or are all 0.
    QString forceGetSerialNumber(quint16 address);
    QString getSerialNumber(bool force = false);
    quint16 forceGetProductionYear();
    quint16 getProductionYear();
    bool setSerialNumberAndProductionYear(QString prefix, unsigned int number, quint16 year);

public slots:
    virtual bool reconnectToPortAndDevice(int tries) = 0;

signals:
    void errorOccurred(VKAbstractDeviceBase::VKDeviceError error);

protected:
    VKModbusAbstract& modbus;

private:
    QString firmwareVersion;
    QString serialNumber;
    quint16 productionYear = 0;
    quint8 slaveId;
    VKDeviceModel model = UnknownDeviceModel;
    VKDeviceError lastError = NoError;
};
