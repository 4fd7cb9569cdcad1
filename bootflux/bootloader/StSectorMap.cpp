/*
 * Finds the flash sector of an address by walking a table of sector runs chosen by product id.
 * Each run maps an address to a sector number through its start and its sector size.
 */
#include "StSectorMap.h"

#include <vector>

namespace StSectorMap {

namespace {

constexpr quint32 kib = 1024;

// A run of sectors of one size: the number of the first, where it begins, how many.
struct SectorRun
{
    int firstNumber;
    quint32 start;
    int count;
    quint32 size;
};

const std::vector<SectorRun> dualBankF4 = {
    {0, 0x08000000, 4, 16 * kib},  {4, 0x08010000, 1, 64 * kib},  {5, 0x08020000, 7, 128 * kib},
    {12, 0x08100000, 4, 16 * kib}, {16, 0x08110000, 1, 64 * kib}, {17, 0x08120000, 7, 128 * kib},
};
const std::vector<SectorRun> uniformH7 = {{0, 0x08000000, 16, 128 * kib}};

const std::vector<SectorRun>& sectorsOf(quint16 productId)
{
    return productId == stm32h74x ? uniformH7 : dualBankF4;
}

} // namespace

bool isSupportedProduct(quint16 productId)
{
    return productId == stm32f40x || productId == stm32f42x || productId == stm32h74x;
}

int sectorOf(quint16 productId, quint32 address)
{
    // The lower test comes first, so the unsigned difference cannot wrap.
    if (address < flashStart || address - flashStart >= flashWindowSize)
        return -1;
    for (const SectorRun& run : sectorsOf(productId)) {
        const quint32 offset = address - run.start;
        // Example on the F4 table: 0x08024000 passes the first two runs, then lies 0x4000 into run
        // 5, giving 5 + 0x4000 / 0x20000 = 5.
        if (address >= run.start && offset < run.size * static_cast<quint32>(run.count))
            return run.firstNumber + static_cast<int>(offset / run.size);
    }
    return -1;
}

} // namespace StSectorMap
