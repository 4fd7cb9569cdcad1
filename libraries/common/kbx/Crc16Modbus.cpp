/*
 * Computes the checksum one bit at a time, with no lookup table.
 */
#include "Crc16Modbus.h"

namespace kbx {

uint16_t computeCrc16Modbus(const char* data, unsigned int length)
{
    uint16_t crc = 0xFFFF;
    for (unsigned int i = 0; i < length; ++i) {
        // The cast keeps bytes above 0x7F from being sign-extended into the high bits.
        crc ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace kbx
