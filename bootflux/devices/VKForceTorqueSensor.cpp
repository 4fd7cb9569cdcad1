/*
 * Reads and writes the sensor's holding registers and turns the raw 16-bit words into signed,
 * scaled, float or 32-bit values. Calibration coefficients are written, then committed, then read
 * back until the sensor returns them. Received stream bytes collect in streamBuffer through
 * appendStreamData. The decode method of the current stream mode cuts frames of that mode's
 * length, stores the latest values and raises a new-data flag that the stream getters clear. A
 * single-shot watchdog, restarted as stream data is decoded, calls timeoutStream once no restart
 * has come for 500 ms.
 */
#include "VKForceTorqueSensor.h"

#include "ForceTorqueStream.h"
#include "VKutils.h"
#include "kbx/Crc16Modbus.h"
#include "modbus/ModbusRtuFrame.h"
#include "qt/EventLoopWaits.h"

#include <array>
#include <limits>

namespace {

constexpr quint16 sensorSlaveId = 9;
constexpr int streamSilenceMs = 500;

// The sensor's holding registers.
namespace Register {
// The address tables are indexed by CompensationMode. forceTorque has an address for each of the
// four modes, while pads has one only for modes 0 and 1.
constexpr std::array<quint16, 2> pads = {110, 130};
constexpr quint16 padsCount = 20;
constexpr std::array<quint16, 4> forceTorque = {150, 160, 170, 180};
constexpr quint16 forceTorqueCount = 6;
constexpr quint16 accelerations = 190;
constexpr quint16 accelerationsCount = 3;
constexpr quint16 temperatures = 193;
constexpr quint16 temperaturesCount = 4;
constexpr quint16 fixedPads = 200;
constexpr quint16 fixedPadsCount = 8;
constexpr quint16 outputContext = 410;
constexpr quint16 toolCalibration = 411;
constexpr quint16 baudRate = 412;
constexpr quint16 type = 499;
constexpr quint16 coefficientCommit = 5004;
// Coefficient blocks, two registers a float.
constexpr quint16 scalingCoefficients = 5005;
constexpr quint16 scalingCoefficientsCount = 32;
constexpr quint16 linearizeCoefficients = 5037;
constexpr quint16 linearizeCoefficientsCount = 48;
constexpr quint16 stiffnessCoefficients = 5085;
constexpr quint16 stiffnessCoefficientsCount = 96;
constexpr quint16 temperatureCoefficients = 5181;
constexpr quint16 temperatureCoefficientsCount = 20;
constexpr quint16 toolMassAndCenterOfMass = 5400;
constexpr quint16 toolMassAndCenterOfMassCount = 8;
constexpr quint16 forceTorqueOffsets = 5408;
constexpr quint16 forceTorqueOffsetsCount = 12;
// An address the table has no entry for reads from here.
constexpr quint16 outOfTable = 0;
} // namespace Register

// Words written to the command-like registers.
constexpr quint16 enable = 0x0100;
// Command words carry an enable flag in the high byte and a parameter in the low byte.
constexpr quint16 disable = 0;
constexpr quint16 baudRate19200 = 0x0100;
constexpr quint16 otherBaudRate = 0x0200;
constexpr quint16 commitCoefficients = 0x3B00;

// The read-back takes at most 50 reads with 49 pauses of 50 ms between them, which is about 2.45 s
// of waiting.
constexpr int calibrationStepMs = 100;
constexpr int calibrationSettleMs = 2000;
constexpr int readBackAttempts = 50;
constexpr int readBackPauseMs = 50;

// Accelerations come as signed thousandths, so a register value of 1500 reads as 1.5.
constexpr float accelerationScale = 1000.0F;

// Indexed by the low byte of the type register. Entry 0 is also the fallback for a byte beyond the
// list.
const QString sensorTypes[] = {QStringLiteral("UNKNOWN"), QStringLiteral("MX-120"), QStringLiteral("MX-240"),
                               QStringLiteral("MX-240+")};

template <std::size_t size>
quint16 addressFor(const std::array<quint16, size>& table, int mode)
{
    // A mode that is negative or past the table reads at address 0. For example,
    // getPads(CompensationMode2) finds 2 not below size 2 and reads from 0.
    return mode >= 0 && mode < static_cast<int>(size) ? table[mode] : Register::outOfTable;
}

QVector<float> infinities(int count)
{
    // Infinity marks a value that could not be read, so callers still get a vector of the full
    // length.
    return QVector<float>(count, std::numeric_limits<float>::infinity());
}

} // namespace

VKForceTorqueSensor::VKForceTorqueSensor(VKModbusAbstract& modbus, QObject* parent)
    : VKDeviceBase(modbus, sensorSlaveId, parent),
      streamCompensatedForces(6, 0.0F),
      streamNotCompensatedForces(6, 0.0F),
      streamPads(12, 0.0F)
{
    // Single-shot, so a silence is reported once until decoding restarts the timer.
    streamWatchdog.setSingleShot(true);
    // A coarse timer could bark up to 5 % early.
    streamWatchdog.setTimerType(Qt::PreciseTimer);
    streamWatchdog.setInterval(streamSilenceMs);
    connect(&streamWatchdog, &QTimer::timeout, this, &VKForceTorqueSensor::timeoutStream);
}

VKForceTorqueSensor::~VKForceTorqueSensor() = default;

bool VKForceTorqueSensor::isValidDevice()
{
    return isValidDeviceFromLetterList(__forceTorqueSensorLetterList);
}

bool VKForceTorqueSensor::isNewStreamDataAvailable() const
{
    return newStreamDataAvailable;
}

bool VKForceTorqueSensor::isStreaming() const
{
    return streamMode != notStreaming;
}

QString VKForceTorqueSensor::getType()
{
    const QVector<quint16> registers = modbusReadRegisters(Register::type, 1);
    if (registers.isEmpty())
        return {};
    // Only the low byte counts: 0x0102 gives index 2, "MX-240", and 0x0107 gives "UNKNOWN". A
    // failed read gives an empty string, not "UNKNOWN".
    const int type = registers.first() & 0xFF;
    return type < static_cast<int>(std::size(sensorTypes)) ? sensorTypes[type] : sensorTypes[0];
}

QVector<float> VKForceTorqueSensor::getForceTorque(CompensationMode mode)
{
    const QVector<quint16> registers =
        modbusReadRegisters(addressFor(Register::forceTorque, mode), Register::forceTorqueCount);
    // Fewer than six words give an empty vector, and any extra words are ignored.
    if (registers.size() < Register::forceTorqueCount)
        return {};
    QVector<float> values;
    for (int index = 0; index < Register::forceTorqueCount; ++index)
        values << ForceTorqueStream::forceOrMoment(static_cast<qint16>(registers[index]), index);
    return values;
}

QVector<float> VKForceTorqueSensor::getAccelerations()
{
    QVector<float> values = infinities(Register::accelerationsCount);
    const QVector<quint16> registers = modbusReadRegisters(Register::accelerations, Register::accelerationsCount);
    if (registers.size() >= Register::accelerationsCount) {
        for (int index = 0; index < Register::accelerationsCount; ++index)
            values[index] = static_cast<qint16>(registers[index]) / accelerationScale;
    }
    return values;
}

QVector<float> VKForceTorqueSensor::getTemperatures()
{
    // Four registers give three values: two signed whole temperatures, then one float built from
    // registers 2 and 3.
    QVector<float> values = infinities(3);
    const QVector<quint16> registers = modbusReadRegisters(Register::temperatures, Register::temperaturesCount);
    if (registers.size() >= Register::temperaturesCount) {
        values[0] = static_cast<qint16>(registers[0]);
        values[1] = static_cast<qint16>(registers[1]);
        values[2] = VKutils::convertQuint16ToFloat(registers.mid(2, 2)).first();
    }
    return values;
}

QVector<quint32> VKForceTorqueSensor::getPads(CompensationMode mode)
{
    // No length check here, so a short read goes to the converter as it is.
    return VKutils::convertQuint16ToQuint32(modbusReadRegisters(addressFor(Register::pads, mode), Register::padsCount));
}

QVector<quint32> VKForceTorqueSensor::getFixePads()
{
    return VKutils::convertQuint16ToQuint32(modbusReadRegisters(Register::fixedPads, Register::fixedPadsCount));
}

QVector<float> VKForceTorqueSensor::readFloats(quint16 address, quint16 registers)
{
    return VKutils::convertQuint16ToFloat(modbusReadRegisters(address, registers));
}

QVector<float> VKForceTorqueSensor::getToolMassAndCenterOfMass()
{
    return readFloats(Register::toolMassAndCenterOfMass, Register::toolMassAndCenterOfMassCount);
}

QVector<float> VKForceTorqueSensor::getForceTorqueOffsets()
{
    return readFloats(Register::forceTorqueOffsets, Register::forceTorqueOffsetsCount);
}

QVector<float> VKForceTorqueSensor::getTemperatureCoefficents()
{
    return readFloats(Register::temperatureCoefficients, Register::temperatureCoefficientsCount);
}

QVector<float> VKForceTorqueSensor::getScalingCoefficients()
{
    return readFloats(Register::scalingCoefficients, Register::scalingCoefficientsCount);
}

QVector<float> VKForceTorqueSensor::getLinearizeCoefficients()
{
    return readFloats(Register::linearizeCoefficients, Register::linearizeCoefficientsCount);
}

QVector<float> VKForceTorqueSensor::getStiffnessCoefficients()
{
    return readFloats(Register::stiffnessCoefficients, Register::stiffnessCoefficientsCount);
}

bool VKForceTorqueSensor::writeRegister(quint16 address, quint16 value)
{
    return modbusWriteRegisters(address, {value});
}

bool VKForceTorqueSensor::setOutputContext(CalibContext context)
{
    // The context sits in the low byte under the enable flag, so PadsContext gives 0x0102.
    return writeRegister(Register::outputContext, enable | (context & 0xFF));
}

bool VKForceTorqueSensor::resetOutputContext()
{
    return writeRegister(Register::outputContext, disable);
}

bool VKForceTorqueSensor::setBaudRate(QSerialPort::BaudRate baudRate)
{
    // Only 19200 gets its own word; every other rate writes 0x0200.
    return writeRegister(Register::baudRate, baudRate == QSerialPort::Baud19200 ? baudRate19200 : otherBaudRate);
}

bool VKForceTorqueSensor::calibrateTool(ToolOrientations orientations)
{
    // The orientation bits are kept in the low byte. For example, PositiveX|NegativeZ is 0x21: the
    // first write sends 0x0121 for 100 ms, the second sends 0x0021, and after a 2 s settle the
    // output context is cleared.
    const auto orientationBits = static_cast<quint16>(orientations & 0xFF);
    if (!writeRegister(Register::toolCalibration, enable | orientationBits))
        return false;
    qSleepWhileProcessingEvents(calibrationStepMs);
    if (!writeRegister(Register::toolCalibration, orientationBits))
        return false;
    qSleepWhileProcessingEvents(calibrationSettleMs);
    // Clears register 410, the output context, not the tool-calibration register. The result of
    // that write is the result of the calibration.
    return resetOutputContext();
}

bool VKForceTorqueSensor::setLinearizeCoefficients(const QVector<float>& coefficients)
{
    return writeCoefficients(Register::linearizeCoefficients, Register::linearizeCoefficientsCount, coefficients);
}

bool VKForceTorqueSensor::setStiffnessCoefficients(const QVector<float>& coefficients)
{
    return writeCoefficients(Register::stiffnessCoefficients, Register::stiffnessCoefficientsCount, coefficients);
}

bool VKForceTorqueSensor::setTemperatureCoefficients(const QVector<float>& coefficients)
{
    return writeCoefficients(Register::temperatureCoefficients, Register::temperatureCoefficientsCount, coefficients);
}

bool VKForceTorqueSensor::setScalingCoefficients(const QVector<float>& coefficients)
{
    return writeCoefficients(Register::scalingCoefficients, Register::scalingCoefficientsCount, coefficients);
}

bool VKForceTorqueSensor::writeCoefficients(quint16 firstRegister, quint16 registers,
                                            const QVector<float>& coefficients)
{
    // Each float takes two registers. Linearize, at 48 registers, needs exactly 24 values; any
    // other count returns false before anything is written.
    if (2 * coefficients.size() != registers)
        return false;
    if (!modbusWriteRegisters(firstRegister, VKutils::convertFloatToQuint16(coefficients)))
        return false;
    // The read-back starts only after the commit word was accepted.
    if (!writeRegister(Register::coefficientCommit, commitCoefficients))
        return false;
    // The sensor may be busy storing them for a while.
    QVector<float> readBack = readFloats(firstRegister, registers);
    // A short read-back is retried. A full-length read-back whose values differ is not retried; it
    // fails in the comparison below.
    for (int attempt = 1; attempt < readBackAttempts && readBack.size() != coefficients.size(); ++attempt) {
        qSleepWhileProcessingEvents(readBackPauseMs);
        readBack = readFloats(firstRegister, registers);
    }
    if (readBack.size() != coefficients.size())
        return false;
    for (int index = 0; index < coefficients.size(); ++index) {
        // The comparison is relative, and any one mismatch fails the whole write.
        if (!qFuzzyCompare(coefficients[index], readBack[index]))
            return false;
    }
    return true;
}

void VKForceTorqueSensor::restartWatchdog()
{
    // Each call sets the silence deadline a full 500 ms ahead.
    streamWatchdog.stop();
    streamWatchdog.start();
}

void VKForceTorqueSensor::decodeStreamForcesMoments()
{
    if (streamMode != streamForcesMoments && streamMode != streamAllForcesMoments)
        return;
    // The watchdog restart is handed to decode as a callback, so in these modes decode decides
    // when to restart it. Pads restart it before decoding instead.
    ForceTorqueStream::decode(streamBuffer, ForceTorqueStream::frameLength(streamMode), [this] { restartWatchdog(); },
                              [this](const QByteArray& frame) {
                                  const QVector<float> values = ForceTorqueStream::forcesAndMoments(frame);
                                  // The first six values are compensated. In mode 1 the next six
                                  // replace the uncompensated values; in mode 0 those keep their
                                  // last values.
                                  streamCompensatedForces = values.mid(0, 6);
                                  if (streamMode == streamAllForcesMoments)
                                      streamNotCompensatedForces = values.mid(6, 6);
                                  newStreamDataAvailable = true;
                              });
}

void VKForceTorqueSensor::decodeStreamPads()
{
    if (streamMode != streamPadValues)
        return;
    // The restart comes before decoding, even when the buffer does not yet hold a whole frame.
    restartWatchdog();
    ForceTorqueStream::decode(streamBuffer, ForceTorqueStream::frameLength(streamMode), [] {},
                              [this](const QByteArray& frame) {
                                  streamPads = ForceTorqueStream::pads(frame);
                                  newStreamDataAvailable = true;
                              });
}

QVector<float> VKForceTorqueSensor::getStreamCompensatedForces()
{
    // All three getters share one flag, so reading any one of them clears "new" for the other two
    // as well.
    newStreamDataAvailable = false;
    return streamCompensatedForces;
}

QVector<float> VKForceTorqueSensor::getStreamNotCompensatedForces()
{
    newStreamDataAvailable = false;
    return streamNotCompensatedForces;
}

QVector<float> VKForceTorqueSensor::getStreamPads()
{
    newStreamDataAvailable = false;
    return streamPads;
}

quint16 VKForceTorqueSensor::computeCRC(QByteArray* data)
{
    // The CRC-16/Modbus covers the whole buffer. The pointer is dereferenced, so it must not be
    // null.
    return kbx::computeCrc16Modbus(data->constData(), static_cast<unsigned int>(data->size()));
}

bool VKForceTorqueSensor::verifyCRC(QByteArray* frame)
{
    return Gripper::ModbusRtuFrame::verifyCRC(*frame);
}

void VKForceTorqueSensor::setStreamMode(int mode)
{
    streamMode = mode;
}

void VKForceTorqueSensor::appendStreamData(const QByteArray& data)
{
    ForceTorqueStream::append(streamBuffer, data);
}

const QByteArray& VKForceTorqueSensor::bufferedStreamData() const
{
    return streamBuffer;
}
