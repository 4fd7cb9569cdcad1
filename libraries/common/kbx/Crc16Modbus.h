#pragma once

#include <cstdint>

namespace kbx {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
uint16_t computeCrc16Modbus(const char* data, unsigned int length);

} // namespace kbx
