#pragma once

#include <QVector>

// Values that span two holding registers, high word first (the opposite of the
// gripper's counters, which come low word first).
namespace VKutils {

// Each float as the two registers of its IEEE 754 single-precision bit pattern.
QVector<quint16> convertFloatToQuint16(const QVector<float>& values);
// Each pair of registers as the bit pattern of a float; an odd last register is ignored.
QVector<float> convertQuint16ToFloat(const QVector<quint16>& registers);
// Each pair of registers as one unsigned 32-bit value; an odd last register is ignored.
QVector<quint32> convertQuint16ToQuint32(const QVector<quint16>& registers);

} // namespace VKutils
