/*
 * Splits a received byte stream into fixed-length sensor frames and reads their payloads. append
 * bounds the buffer. decode resynchronises on the two header bytes and checks each candidate with
 * ModbusRtuFrame::verifyCRC. forcesAndMoments or pads then read the payload of a frame that was
 * passed on.
 */
#include "ForceTorqueStream.h"

#include "modbus/ModbusRtuFrame.h"

#include <array>
#include <cstring>

namespace ForceTorqueStream {

namespace {

constexpr char headerFirst = 0x20;
constexpr char headerSecond = 0x4E;
constexpr int headerLength = 2;
constexpr int crcLength = 2;
constexpr int valuesPerGroup = 6;
constexpr int forcesPerGroup = 3;
constexpr float forceScale = 100.0F;
constexpr float momentScale = 1000.0F;
constexpr std::array<int, 3> frameLengths = {16, 28, 52};

quint8 byteAt(const QByteArray& frame, int index)
{
    return static_cast<quint8>(frame.at(index));
}

// Bytes of the payload, least significant first.
quint32 littleEndian(const QByteArray& frame, int offset, int size)
{
    // Walks from the last byte down, so the bytes 0x34 0x12 give 0x1234.
    quint32 value = 0;
    for (int index = size - 1; index >= 0; --index)
        value = value << 8 | byteAt(frame, offset + index);
    return value;
}

int payloadValues(const QByteArray& frame, int valueSize)
{
    // Integer division of what lies between header and CRC: 16 bytes give 6 values of 2 bytes, 28
    // give 12, and 52 give 12 values of 4 bytes.
    return (frame.size() - headerLength - crcLength) / valueSize;
}

} // namespace

int frameLength(int streamMode)
{
    return streamMode >= 0 && streamMode < static_cast<int>(frameLengths.size()) ? frameLengths[streamMode] : 0;
}

void append(QByteArray& buffer, const QByteArray& data)
{
    buffer.append(data);
    // Example: 4000 buffered bytes plus 200 new ones drop the oldest 104.
    if (buffer.size() > maxBufferSize)
        buffer.remove(0, buffer.size() - maxBufferSize);
}

void decode(QByteArray& buffer, int frameLength, const std::function<void()>& onStep,
            const std::function<void(const QByteArray& frame)>& onFrame)
{
    while (frameLength > headerLength + crcLength && buffer.size() >= frameLength) {
        onStep();
        if (buffer.at(0) != headerFirst) {
            buffer.remove(0, 1);
        } else if (buffer.at(1) != headerSecond) {
            buffer.remove(0, headerLength);
        } else if (!Gripper::ModbusRtuFrame::verifyCRC(buffer.left(frameLength))) {
            // Only the header is dropped, so a real header inside the rejected bytes can still be
            // found on a later step.
            buffer.remove(0, headerLength);
        } else {
            const QByteArray frame = buffer.left(frameLength);
            buffer.remove(0, frameLength);
            onFrame(frame);
        }
    }
}

float forceOrMoment(qint16 raw, int index)
{
    // Index 7 gives 7 % 6 = 1, a force: a raw value of 1234 becomes 12.34.
    return raw / (index % valuesPerGroup < forcesPerGroup ? forceScale : momentScale);
}

QVector<float> forcesAndMoments(const QByteArray& frame)
{
    QVector<float> values;
    for (int index = 0; index < payloadValues(frame, 2); ++index)
        values << forceOrMoment(static_cast<qint16>(littleEndian(frame, headerLength + 2 * index, 2)), index);
    return values;
}

QVector<float> pads(const QByteArray& frame)
{
    QVector<float> values;
    for (int index = 0; index < payloadValues(frame, 4); ++index) {
        const quint32 bits = littleEndian(frame, headerLength + 4 * index, 4);
        float value = 0;
        // memcpy moves the 32 bits into a float unchanged, with no conversion of the value.
        std::memcpy(&value, &bits, sizeof value);
        values << value;
    }
    return values;
}

} // namespace ForceTorqueStream
