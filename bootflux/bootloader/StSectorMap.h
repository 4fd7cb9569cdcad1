#pragma once

#include <QtGlobal>

// The flash sectors of the supported STM32 lines, as tables: which sector
// holds an address of the 2 MB flash window, by product id.
namespace StSectorMap {

constexpr quint32 flashStart = 0x08000000;
constexpr quint32 flashWindowSize = 0x00200000;

// Product ids of the STM32F405/407/415/417, STM32F42x/43x and STM32H74x/75x lines.
constexpr quint16 stm32f40x = 0x413;
constexpr quint16 stm32f42x = 0x419;
constexpr quint16 stm32h74x = 0x450;

bool isSupportedProduct(quint16 productId);
// The number of the sector that holds the address, or -1 outside the flash
// window. 0x450 has sixteen sectors of 128 KB; any other id has the two banks
// of the F4 lines, with the second bank's sectors numbered on from 12.
int sectorOf(quint16 productId, quint32 address);

} // namespace StSectorMap
