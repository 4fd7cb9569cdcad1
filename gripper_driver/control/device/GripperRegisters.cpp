/*
 * Packs a request into the three output words and unpacks the three input words into an echo. Each
 * direction is driven by its own layout table of word, shift and width, so a new field needs only
 * a new table row.
 */
#include "GripperRegisters.h"

namespace Gripper {

namespace {

quint16 mask(const BitField& field)
{
    // A width of 1 gives mask 1 and a width of 8 gives 0xFF.
    return static_cast<quint16>((1u << field.width) - 1);
}

} // namespace

QVector<quint16> encodeOutput(const GripperRequest& request)
{
    QVector<quint16> registers(GripperRegister::imageCount, 0);
    for (const auto& [field, member] : outputLayout)
        registers[field.word] |= static_cast<quint16>((request.*member & mask(field)) << field.shift);
    return registers;
}

GripperEcho decodeInput(const QVector<quint16>& registers)
{
    GripperEcho echo;
    for (const auto& [field, member] : inputLayout)
        echo.*member = static_cast<quint8>((registers[field.word] >> field.shift) & mask(field));
    return echo;
}

quint32 joinLowWordFirst(const QVector<quint16>& registers)
{
    return static_cast<quint32>(registers[1]) << 16 | registers[0];
}

} // namespace Gripper
