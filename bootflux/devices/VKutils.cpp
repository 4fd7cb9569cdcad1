/*
 * Splits 32-bit values into pairs of 16-bit registers and joins them back, high word first. Floats
 * go through their raw bit pattern in both directions, so the float functions are built on the
 * integer split and join.
 */
#include "VKutils.h"

#include <cstring>

namespace VKutils {

namespace {

quint32 bitsOf(float value)
{
    quint32 bits = 0;
    // Copying the bytes, instead of casting a pointer, reads the float's bits without breaking
    // strict aliasing.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(quint32 bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

QVector<quint16> convertFloatToQuint16(const QVector<float>& values)
{
    QVector<quint16> registers;
    registers.reserve(2 * values.size());
    for (float value : values) {
        const quint32 bits = bitsOf(value);
        // For example, 1.0f has the bits 0x3F800000 and gives the registers 0x3F80 and 0x0000.
        registers << static_cast<quint16>(bits >> 16) << static_cast<quint16>(bits & 0xFFFF);
    }
    return registers;
}

QVector<quint32> convertQuint16ToQuint32(const QVector<quint16>& registers)
{
    QVector<quint32> values;
    values.reserve(registers.size() / 2);
    // The condition index + 1 < size drops an odd last register: 5 registers give 2 values.
    for (int index = 0; index + 1 < registers.size(); index += 2)
        values << (static_cast<quint32>(registers[index]) << 16 | registers[index + 1]);
    return values;
}

QVector<float> convertQuint16ToFloat(const QVector<quint16>& registers)
{
    QVector<float> values;
    for (quint32 bits : convertQuint16ToQuint32(registers))
        values << floatOf(bits);
    return values;
}

} // namespace VKutils
