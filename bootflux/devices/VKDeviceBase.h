#pragma once

#include "VKAbstractDeviceBase.h"

#include <QSerialPort>
#include <QStringList>
#include <QTimer>

// A device of the tool's device library with its bootloader: the commands of
// register 400, the detection of the serial bootloader on the line, the check
// of the device kind by the letters of its serial number, and a firmware
// upgrade through the external flashing program "./stm32flash".
class VKDeviceBase : public VKAbstractDeviceBase
{
    Q_OBJECT

public:
    static const QString __bootLoaderRestartAddress;
    static const QString __bootLoaderFirmwareStartAddress;

    // Serial-number letters of the device kinds.
    static const QStringList __ioCouplingLetterList;
    static const QStringList __forceTorqueSensorLetterList;
    static const QStringList __vacuumGripperLetterList;
    static const QStringList __2FingerGripperLetterList;
    static const QStringList __gripperLetterList;
    static const QStringList __deviceLetterList;

    VKDeviceBase(VKModbusAbstract& transport, quint16 slaveId, QObject* parent = nullptr);
    ~VKDeviceBase() override;

    // The device base has no registers of its own to poll or to write.
    bool updateInput() override;
    bool updateOutput() override;
    QString getBootloaderVersion() override;
    int getDeviceType() override;
    virtual void refreshBootloaderVersion();
    virtual bool isValidDevice();

    void disconnectDevice();
    QString getComPort() const;
    void setPortName(const QString& portName);

    bool resetDeviceToFirmware();
    bool resetDeviceToBootloader(bool manual, unsigned int window);
    bool forceResetDeviceToBootloader();
    bool forceResetDeviceToSTMBootloader();
    void abortManualResetToBootLoader();
    bool detectBootloader(QSerialPort::BaudRate baudRate, unsigned int tries);

    bool isValidDeviceFromLetterList(const QStringList& letters);

    // Brings the device into its bootloader and runs "./stm32flash" to write
    // the file; reports progress in percent and, in every case, the result.
    bool upgradeFirmwareFromBinary(QString filePath, QSerialPort::BaudRate baudRate, bool manual,
                                   unsigned int window);

public slots:
    bool reconnectToPortAndDevice(int tries) override;
    void onReadyReadStandardOutputUpgrader();

signals:
    void upgradeFinished(bool success);
    void upgradeProgressUpdate(int percent);

private:
    // Writes the command to register 400 and, once it is taken, frees the
    // line for the bootloader.
    bool writeBootloaderCommand(quint16 command);
    // Closes the transport if it is open, then opens it.
    bool reopenTransport();
    bool runFlashingProgram(const QString& filePath, QSerialPort::BaudRate baudRate);

    QTimer resetTimer;
    QString bootloaderVersion;
    quint16 bootloaderCommand;
};
