/*
 * Integration tests that run VKForceTorqueSensor, at slave 9 through a VKModbusCustom transport,
 * against a simulated sensor on a serial port. StreamingSensor streams on the same line. To start,
 * it writes the output context over Modbus, takes the port from the transport and opens its own
 * QSerialPort on that port name, feeding every read into the stream buffer and decoders. To stop,
 * it closes its port, reconnects the transport and resets the context. The register tests check
 * the decoded register map, the values returned from a mute device, coefficient writes that depend
 * on a commit, and the words written for context, baud rate and tool calibration. The stream tests
 * check frame decoding, CRC rejection, the silence watchdog and the buffer bound.
 */
#include "ForceTorqueSensorSimulator.h"
#include "WaitUntil.h"
#include "devices/ForceTorqueStream.h"
#include "devices/VKForceTorqueSensor.h"
#include "devices/VKModbusCustom.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// A sensor that streams on the line of its transport: the transport lets go
// of the port, and the sensor's own port takes what comes.
class StreamingSensor : public VKForceTorqueSensor
{
public:
    // Only a reference to the transport is kept. The fixture declares modbus before sensor, so the
    // transport is built first and destroyed last.
    explicit StreamingSensor(VKModbusCustom& transport) : VKForceTorqueSensor(transport), transport(transport) {}

    // The order matters: the context is written while the transport still owns the port, and only
    // then is the port taken over. If the context write fails, the port is left alone.
    bool startStreaming(int mode) override
    {
        if (!setOutputContext(static_cast<CalibContext>(mode)))
            return false;
        transport.disconnectFromDevice();
        port.setPortName(transport.getPortName());
        if (!port.open(QIODevice::ReadWrite))
            return false;
        // UniqueConnection stops a second start from connecting the slot twice, which would feed
        // each read into the buffer twice.
        connect(&port, &QSerialPort::readyRead, this, &StreamingSensor::receiveStreamData, Qt::UniqueConnection);
        setStreamMode(mode);
        return true;
    }

    bool stopStreaming() override
    {
        // The port is closed before the transport reconnects, because both use the same device.
        // The result is false if either the reconnect or the context reset fails.
        port.close();
        setStreamMode(notStreaming);
        return transport.connectToDevice() && resetOutputContext();
    }

    void timeoutStream() override
    {
        ++timeouts;
        // Records how long it has been since the last frame that produced new data, so the test
        // can check when the watchdog fired.
        silenceMs = lastFrame.elapsed();
    }

    void receiveStreamData() override
    {
        const QByteArray data = port.readAll();
        // Every byte counts, garbage included, because the tests wait on byte counts. The timer
        // restarts only when decoding yields new data.
        received += data.size();
        appendStreamData(data);
        decodeStreamForcesMoments();
        decodeStreamPads();
        if (isNewStreamDataAvailable())
            lastFrame.start();
    }

    using VKForceTorqueSensor::appendStreamData;
    using VKForceTorqueSensor::bufferedStreamData;

    int timeouts = 0;
    // How long the stream had been silent when the watchdog fired.
    qint64 silenceMs = 0;
    // Total bytes read from the port since construction.
    qint64 received = 0;

private:
    VKModbusCustom& transport;
    QSerialPort port;
    QElapsedTimer lastFrame;
};

// Members are built in declaration order: the simulator, then the transport on its port path, then
// the sensor on the transport.
class ForceTorqueSensorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.isReady());
        ASSERT_TRUE(modbus.connectToDevice());
    }

    ForceTorqueSensorSimulator simulator;
    VKModbusCustom modbus{simulator.portPath()};
    StreamingSensor sensor{modbus};
};

// Compares float results with double expectations to within an absolute 1e-6, naming the index of
// any mismatch.
void expectValues(const QVector<float>& actual, const QVector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int index = 0; index < expected.size(); ++index)
        EXPECT_NEAR(actual[index], expected[index], 1e-6) << "value " << index;
}

TEST_F(ForceTorqueSensorTest, ReadsItsRegisterMap)
{
    EXPECT_EQ(sensor.getType(), QStringLiteral("MX-240"));
    expectValues(sensor.getForceTorque(VKForceTorqueSensor::CompensationMode0), {12.34, -5.0, 0.0, 1.5, -2.0, 0.001});
    // Only the first value differs from mode 0 (12.37 against 12.34), so each compensation mode
    // reads its own block.
    expectValues(sensor.getForceTorque(VKForceTorqueSensor::CompensationMode3), {12.37, -5.0, 0.0, 1.5, -2.0, 0.001});
    expectValues(sensor.getAccelerations(), {0.981, -0.012, 0.0});
    expectValues(sensor.getTemperatures(), {25.0, -3.0, 36.5});
    EXPECT_EQ(sensor.getPads(VKForceTorqueSensor::CompensationMode0), QVector<quint32>(10, 0x00010002));
    EXPECT_EQ(sensor.getFixePads(), QVector<quint32>(4, 0x12345678));
    expectValues(sensor.getToolMassAndCenterOfMass(), {0.75, 0.0, -0.01, 0.12});
    EXPECT_TRUE(sensor.isValidDevice());

    // Another value in register 499 makes getType return "UNKNOWN".
    simulator.setRegister(9, 499, 0x0107);
    EXPECT_EQ(sensor.getType(), QStringLiteral("UNKNOWN"));
    // A compensation mode the table does not have reads from register 0.
    simulator.receivedFrames();
    sensor.getForceTorque(static_cast<VKForceTorqueSensor::CompensationMode>(7));
    EXPECT_TRUE(simulator.receivedFrames().first().startsWith(QStringLiteral("090300000006")));
}

TEST_F(ForceTorqueSensorTest, FailedReadsGiveEmptyOrInfiniteValues)
{
    // Short timing keeps the mute reads below quick.
    modbus.setConstraints(Gripper::ModbusConstraints(20, 1, 4));
    simulator.setFault(9, QStringLiteral("mute"));
    EXPECT_TRUE(sensor.getType().isEmpty());
    EXPECT_TRUE(sensor.getForceTorque(VKForceTorqueSensor::CompensationMode0).isEmpty());
    // A failed read gives an empty string or vector for type and forces, but infinity in each
    // place for accelerations and temperatures.
    for (float value : sensor.getAccelerations() + sensor.getTemperatures())
        EXPECT_TRUE(std::isinf(value));
    EXPECT_EQ(sensor.error(), VKAbstractDeviceBase::CommunicationError);
}

TEST_F(ForceTorqueSensorTest, CoefficientsRoundTripThroughTheRegistersOnceCommitted)
{
    // Pairs one setter and getter through member pointers with the number of floats they take and
    // the first register they occupy.
    struct Family
    {
        const char* name;
        bool (VKForceTorqueSensor::*set)(const QVector<float>&);
        QVector<float> (VKForceTorqueSensor::*get)();
        int count;
        int firstRegister;
    };
    const Family families[] = {
        {"linearize", &VKForceTorqueSensor::setLinearizeCoefficients, &VKForceTorqueSensor::getLinearizeCoefficients,
         24, 5037},
        {"stiffness", &VKForceTorqueSensor::setStiffnessCoefficients, &VKForceTorqueSensor::getStiffnessCoefficients,
         48, 5085},
        {"temperature", &VKForceTorqueSensor::setTemperatureCoefficients,
         &VKForceTorqueSensor::getTemperatureCoefficents, 10, 5181},
        {"scaling", &VKForceTorqueSensor::setScalingCoefficients, &VKForceTorqueSensor::getScalingCoefficients, 16,
         5005},
    };
    // Steps of 0.125 and multiples of 1.5 are exact in float, so values compare exactly. For
    // example, index 2 with offset 0 gives 0.25 − 3.0 = −2.75.
    const auto coefficients = [](int count, float offset) {
        QVector<float> values;
        for (int index = 0; index < count; ++index)
            values << offset + index * 0.125F - 1.5F * (index % 3);
        return values;
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        // With commit on, the write succeeds, register 5004 holds the expected word, and the
        // registers from firstRegister hold the floats.
        simulator.setCommitEnabled(true);
        const QVector<float> written = coefficients(family.count, 0.0F);
        EXPECT_TRUE((sensor.*family.set)(written));
        EXPECT_EQ(simulator.registerValue(9, 5004), 0x3B00);
        expectValues(written, simulator.floats(family.firstRegister, family.count));
        // Exact vector equality works here because every generated value is an exact binary
        // fraction.
        EXPECT_EQ((sensor.*family.get)(), written);

        // Not committed, the sensor keeps the values it had.
        simulator.setCommitEnabled(false);
        EXPECT_FALSE((sensor.*family.set)(coefficients(family.count, 7.0F)));
        EXPECT_EQ((sensor.*family.get)(), written);
    }
}

TEST_F(ForceTorqueSensorTest, CoefficientsOfTheWrongCountAreNotWritten)
{
    // The scaling family takes exactly 16 values. Both 15 and 17 are refused before anything
    // reaches the simulator.
    EXPECT_FALSE(sensor.setScalingCoefficients(QVector<float>(15, 1.0F)));
    EXPECT_FALSE(sensor.setScalingCoefficients(QVector<float>(17, 1.0F)));
    EXPECT_TRUE(simulator.receivedFrames().isEmpty());
}

TEST_F(ForceTorqueSensorTest, ContextAndBaudRateWords)
{
    // Context and baud rate each go to their own register, and resetOutputContext writes 0 back.
    EXPECT_TRUE(sensor.setOutputContext(VKForceTorqueSensor::PadsContext));
    EXPECT_EQ(simulator.registerValue(9, 410), 0x0102);
    EXPECT_TRUE(sensor.resetOutputContext());
    EXPECT_EQ(simulator.registerValue(9, 410), 0);
    EXPECT_TRUE(sensor.setBaudRate(QSerialPort::Baud19200));
    EXPECT_EQ(simulator.registerValue(9, 412), 0x0100);
    EXPECT_TRUE(sensor.setBaudRate(QSerialPort::Baud115200));
    EXPECT_EQ(simulator.registerValue(9, 412), 0x0200);
}

TEST_F(ForceTorqueSensorTest, ToolCalibrationStartsTakesTheOrientationsAndResetsTheContext)
{
    // Or-ing the flags yields an int, which is cast back to the flags type.
    const auto orientations = static_cast<VKForceTorqueSensor::ToolOrientations>(VKForceTorqueSensor::PositiveZ
                                                                                 | VKForceTorqueSensor::NegativeX);
    EXPECT_TRUE(sensor.calibrateTool(orientations));
    QStringList writes;
    for (const QString& frame : simulator.receivedFrames())
        writes << frame.mid(4, 4) + QLatin1Char('=') + frame.mid(14, 4);
    // Exactly three writes go out: two to one register, then one to the next register down.
    EXPECT_EQ(writes, (QStringList{"019b=0112", "019b=0012", "019a=0000"}));

    simulator.setFault(9, QStringLiteral("mute"));
    modbus.setConstraints(Gripper::ModbusConstraints(20, 1, 4));
    // With a mute device and short timing, the first write fails and no further step is tried, so
    // only one frame arrives.
    EXPECT_FALSE(sensor.calibrateTool(VKForceTorqueSensor::PositiveX));
    EXPECT_EQ(simulator.receivedFrames().size(), 1);
}

class StreamTest : public ForceTorqueSensorTest
{
protected:
    void startStreaming(int mode) { ASSERT_TRUE(sensor.startStreaming(mode)); }

    // True once at least this many bytes have been read, whether or not they decode.
    bool receive(qint64 bytes) { return waitUntil([&] { return sensor.received >= bytes; }); }
};

TEST_F(StreamTest, FramesSplitAcrossReadsAfterGarbageAreDecoded)
{
    startStreaming(VKForceTorqueSensor::streamForcesMoments);
    EXPECT_EQ(simulator.registerValue(9, 410), 0x0100);
    // Garbage comes before a whole frame, and the first 7 bytes of the same frame come after it.
    // The simulator splits all of this into pieces.
    const QByteArray garbage = QByteArray::fromHex("004e2001ff");
    const QByteArray frame = simulator.frame(0, {1234, -500, 0, 1500, -2000, 1});
    simulator.send(garbage + frame + frame.left(7), 3, 2);
    ASSERT_TRUE(receive(garbage.size() + frame.size() + 7));
    EXPECT_TRUE(sensor.isNewStreamDataAvailable());
    expectValues(sensor.getStreamCompensatedForces(), {12.34, -5.0, 0.0, 1.5, -2.0, 0.001});
    // Reading the forces clears the new-data flag.
    EXPECT_FALSE(sensor.isNewStreamDataAvailable());
    // The trailing 7 bytes stay buffered for the frame they belong to.
    EXPECT_EQ(sensor.bufferedStreamData(), frame.left(7));
    EXPECT_TRUE(sensor.isStreaming());

    EXPECT_TRUE(sensor.stopStreaming());
    EXPECT_FALSE(sensor.isStreaming());
    // After stopping, the transport has the port again and Modbus reads work.
    EXPECT_EQ(sensor.getType(), QStringLiteral("MX-240"));
}

TEST_F(StreamTest, AFrameWithABadCrcIsSkipped)
{
    startStreaming(VKForceTorqueSensor::streamForcesMoments);
    QByteArray corrupted = simulator.frame(0, {1, 2, 3, 4, 5, 6});
    // Flipping bits in the last byte breaks the frame's CRC, so the frame is dropped and no new
    // data is flagged.
    corrupted[corrupted.size() - 1] = static_cast<char>(corrupted.at(corrupted.size() - 1) ^ 0x55);
    simulator.send(corrupted);
    ASSERT_TRUE(receive(corrupted.size()));
    EXPECT_FALSE(sensor.isNewStreamDataAvailable());

    simulator.send(simulator.frame(0, {100, 200, 300, 400, 500, 600}));
    ASSERT_TRUE(waitUntil([this] { return sensor.isNewStreamDataAvailable(); }));
    // The next good frame still decodes. Forces are scaled by 1/100 and moments by 1/1000: 100
    // becomes 1.0 and 400 becomes 0.4.
    expectValues(sensor.getStreamCompensatedForces(), {1.0, 2.0, 3.0, 0.4, 0.5, 0.6});
}

TEST_F(StreamTest, TwentyEightByteFramesCarryBothSets)
{
    startStreaming(VKForceTorqueSensor::streamAllForcesMoments);
    // In this mode a frame carries twelve values: the compensated six first, then the
    // uncompensated six.
    simulator.send(simulator.frame(1, {100, 200, 300, 400, 500, 600, -100, -200, -300, -400, -500, -600}));
    ASSERT_TRUE(waitUntil([this] { return sensor.isNewStreamDataAvailable(); }));
    expectValues(sensor.getStreamCompensatedForces(), {1.0, 2.0, 3.0, 0.4, 0.5, 0.6});
    expectValues(sensor.getStreamNotCompensatedForces(), {-1.0, -2.0, -3.0, -0.4, -0.5, -0.6});
}

TEST_F(StreamTest, PadFramesCarryTwelveFloats)
{
    startStreaming(VKForceTorqueSensor::streamPadValues);
    // The pad values span 1e-3 to 1e6. Each expected value is cast to float and compared with
    // EXPECT_FLOAT_EQ, which allows 4 ULPs.
    const QVector<double> pads = {1.0, -1.23, 0.0, 1e-3, 250.5, -7.0, 2.0, 3.0, 4.0, 5.0, 6.0, 1e6};
    simulator.send(simulator.frame(2, pads), 10, 2);
    ASSERT_TRUE(waitUntil([this] { return sensor.isNewStreamDataAvailable(); }));
    const QVector<float> decoded = sensor.getStreamPads();
    ASSERT_EQ(decoded.size(), pads.size());
    for (int index = 0; index < pads.size(); ++index)
        EXPECT_FLOAT_EQ(decoded[index], static_cast<float>(pads[index])) << "pad " << index;
}

TEST_F(StreamTest, TheWatchdogFiresOnceAfterHalfASecondOfSilence)
{
    startStreaming(VKForceTorqueSensor::streamForcesMoments);
    const QByteArray frame = simulator.frame(0, {1, 2, 3, 4, 5, 6});
    simulator.send(frame);
    ASSERT_TRUE(receive(frame.size()));
    EXPECT_EQ(sensor.timeouts, 0);
    ASSERT_TRUE(waitUntil([this] { return sensor.timeouts > 0; }, 2000));
    // The watchdog fires between 499 ms and 700 ms after the last decoded frame.
    EXPECT_GE(sensor.silenceMs, 499);
    EXPECT_LT(sensor.silenceMs, 700);
    // Another 100 ms brings no second firing, so it fires once per silence.
    EXPECT_FALSE(waitUntil([this] { return sensor.timeouts > 1; }, 100));
}

TEST_F(StreamTest, TheBufferKeepsItsBoundWhileNothingDecodesIt)
{
    // Appending 1000 bytes more than the bound, with nothing decoding, leaves exactly
    // maxBufferSize bytes in the buffer.
    sensor.appendStreamData(QByteArray(ForceTorqueStream::maxBufferSize + 1000, '\x20'));
    EXPECT_EQ(sensor.bufferedStreamData().size(), ForceTorqueStream::maxBufferSize);
    EXPECT_FALSE(sensor.isStreaming());
}

} // namespace
