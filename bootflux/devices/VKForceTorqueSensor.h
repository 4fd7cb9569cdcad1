#pragma once

#include "VKDeviceBase.h"

#include <QByteArray>
#include <QSerialPort>
#include <QTimer>
#include <QVector>

// A six-axis force-torque sensor at slave id 9: its register map (type,
// forces and moments, accelerations, temperatures, pad values, calibration
// coefficients, output context and tool calibration) and the decoding of the
// frames it streams. Abstract: a subclass starts and stops the stream, feeds
// the received bytes in (receiveStreamData) and reacts when the stream falls
// silent for 500 ms (timeoutStream).
class VKForceTorqueSensor : public VKDeviceBase
{
    Q_OBJECT

public:
    enum CompensationMode
    {
        CompensationMode0 = 0,
        CompensationMode1 = 1,
        CompensationMode2 = 2,
        CompensationMode3 = 3,
    };
    // What the sensor puts out; the stream modes of the same number.
    enum CalibContext
    {
        ForcesMomentsContext = 0,
        AllForcesMomentsContext = 1,
        PadsContext = 2,
    };
    // The orientations of a tool calibration, one bit each.
    enum ToolOrientations
    {
        PositiveX = 0x01,
        NegativeX = 0x02,
        PositiveY = 0x04,
        NegativeY = 0x08,
        PositiveZ = 0x10,
        NegativeZ = 0x20,
    };

    // Stream modes; any other value means the sensor is not streaming.
    static constexpr int streamForcesMoments = 0;
    static constexpr int streamAllForcesMoments = 1;
    static constexpr int streamPadValues = 2;
    static constexpr int notStreaming = 3;

    explicit VKForceTorqueSensor(VKModbusAbstract& modbus, QObject* parent = nullptr);
    ~VKForceTorqueSensor() override;

    bool isValidDevice() override;
    bool isNewStreamDataAvailable() const;
    bool isStreaming() const;

    // Reads of the register map; too few registers give an empty result.
    QString getType();
    QVector<float> getForceTorque(CompensationMode mode);
    // Infinity values when the registers cannot be read.
    QVector<float> getAccelerations();
    QVector<float> getTemperatures();
    QVector<quint32> getPads(CompensationMode mode);
    QVector<quint32> getFixePads();
    QVector<float> getToolMassAndCenterOfMass();
    QVector<float> getForceTorqueOffsets();
    QVector<float> getTemperatureCoefficents();
    QVector<float> getScalingCoefficients();
    QVector<float> getLinearizeCoefficients();
    QVector<float> getStiffnessCoefficients();

    bool setOutputContext(CalibContext context);
    bool resetOutputContext();
    bool setBaudRate(QSerialPort::BaudRate baudRate);
    bool calibrateTool(ToolOrientations orientations);
    // Each writes its family of coefficients, commits them and reads them back;
    // true when the read-back equals what was written.
    bool setLinearizeCoefficients(const QVector<float>& coefficients);
    bool setStiffnessCoefficients(const QVector<float>& coefficients);
    bool setTemperatureCoefficients(const QVector<float>& coefficients);
    bool setScalingCoefficients(const QVector<float>& coefficients);

    // Decode the buffered stream bytes of the current stream mode.
    void decodeStreamForcesMoments();
    void decodeStreamPads();
    // The latest stream values; each call clears the new-data flag.
    QVector<float> getStreamCompensatedForces();
    QVector<float> getStreamNotCompensatedForces();
    QVector<float> getStreamPads();

    static quint16 computeCRC(QByteArray* data);
    static bool verifyCRC(QByteArray* frame);

    // Make the sensor stream in a mode, and stop it.
    virtual bool startStreaming(int streamMode) = 0;
    virtual bool stopStreaming() = 0;

signals:
    void connected();
    void disconnected();

public slots:
    virtual void timeoutStream() = 0;
    virtual void receiveStreamData() = 0;

protected:
    void setStreamMode(int mode);
    // Adds received bytes to the stream buffer, which keeps at most
    // ForceTorqueStream::maxBufferSize of the newest.
    void appendStreamData(const QByteArray& data);
    const QByteArray& bufferedStreamData() const;

private:
    QVector<float> readFloats(quint16 address, quint16 registers);
    bool writeRegister(quint16 address, quint16 value);
    // Writes a family of coefficients, commits them and reads them back.
    bool writeCoefficients(quint16 firstRegister, quint16 registers, const QVector<float>& coefficients);
    void restartWatchdog();

    QTimer streamWatchdog;
    QVector<float> streamCompensatedForces;
    QVector<float> streamNotCompensatedForces;
    QVector<float> streamPads;
    bool newStreamDataAvailable = false;
    QByteArray streamBuffer;
    int streamMode = notStreaming;
};
