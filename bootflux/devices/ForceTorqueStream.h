#pragma once

#include <QByteArray>
#include <QVector>
#include <functional>

// The frames a force-torque sensor streams without request: the header 0x20
// 0x4E, a payload, and the Modbus CRC-16 of all bytes before it, low byte
// first. Plain functions over the received bytes, apart from any port.
namespace ForceTorqueStream {

// The most bytes a stream buffer holds: appending keeps the newest ones. Only
// the latest values count, and a decoding call leaves fewer bytes than one
// frame, so a full buffer means the decoding fell behind by some 78 frames.
constexpr int maxBufferSize = 4096;

// The frame length of a stream mode: 16 (mode 0), 28 (mode 1), 52 (mode 2); 0
// for any other mode.
int frameLength(int streamMode);

// Appends data to buffer, then drops its oldest bytes beyond maxBufferSize.
void append(QByteArray& buffer, const QByteArray& data);

// Decodes buffer while it holds at least frameLength bytes (a length above
// four; else nothing happens): at a header the frame is taken when its CRC is
// good and given to onFrame, else its two header bytes are dropped; 0x20
// followed by another byte drops both, any other byte is dropped alone.
// onStep runs before each step.
void decode(QByteArray& buffer, int frameLength, const std::function<void()>& onStep,
            const std::function<void(const QByteArray& frame)>& onFrame);

// A value of a group of six: three forces in 1/100, then three moments in
// 1/1000; index counts from the group's start.
float forceOrMoment(qint16 raw, int index);
// The signed 16-bit little-endian values of a 16- or 28-byte frame, in groups
// of six: three forces / 100, then three moments / 1000.
QVector<float> forcesAndMoments(const QByteArray& frame);
// The 12 little-endian IEEE 754 single-precision values of a 52-byte frame.
QVector<float> pads(const QByteArray& frame);

} // namespace ForceTorqueStream
