/*
 * Checks sectorOf against a table of product and address cases, and isSupportedProduct against
 * five ids.
 */
#include "bootloader/StSectorMap.h"

#include <gtest/gtest.h>

using namespace StSectorMap;

namespace {

struct SectorCase
{
    quint16 productId;
    quint32 address;
    int sector;
};

} // namespace

TEST(StSectorMapTest, FindsTheSectorOfAnAddress)
{
    // The cases trace two layouts over 0x08000000 to 0x081FFFFF. For stm32f42x, each megabyte
    // holds four 16 KiB sectors, one 64 KiB sector and seven 128 KiB sectors, numbered 0 to 11 and
    // then 12 to 23. That puts 0x08110000 in sector 16. For stm32h74x every sector is 128 KiB, so
    // 0x80000 / 0x20000 gives sector 4. Any address outside the range gives -1.
    const SectorCase cases[] = {
        {stm32h74x, 0x08080000, 4},  {stm32f40x, 0x08080000, 8},  {stm32f42x, 0x08080000, 8},
        {stm32f42x, 0x08000000, 0},  {stm32f42x, 0x08003FFF, 0},  {stm32f42x, 0x08004000, 1},
        {stm32f42x, 0x0800FFFF, 3},  {stm32f42x, 0x08010000, 4},  {stm32f42x, 0x0801FFFF, 4},
        {stm32f42x, 0x08020000, 5},  {stm32f42x, 0x080FFFFF, 11}, {stm32f42x, 0x08100000, 12},
        {stm32f42x, 0x08110000, 16}, {stm32f42x, 0x08120000, 17}, {stm32f42x, 0x081FFFFF, 23},
        {stm32h74x, 0x0801FFFF, 0},  {stm32h74x, 0x08020000, 1},  {stm32h74x, 0x081FFFFF, 15},
        // Outside the 2 MB window, for every product.
        {stm32f42x, 0x07FFFFFF, -1}, {stm32f42x, 0x08200000, -1}, {stm32h74x, 0x08200000, -1},
        {stm32f40x, 0x00080000, -1}, {stm32f40x, 0xFFFFFFFF, -1},
    };
    for (const SectorCase& c : cases)
        EXPECT_EQ(sectorOf(c.productId, c.address), c.sector) << std::hex << c.productId << " " << c.address;
}

TEST(StSectorMapTest, SupportsThreeProducts)
{
    EXPECT_TRUE(isSupportedProduct(0x413));
    EXPECT_TRUE(isSupportedProduct(0x419));
    EXPECT_TRUE(isSupportedProduct(0x450));
    EXPECT_FALSE(isSupportedProduct(0x411));
    EXPECT_FALSE(isSupportedProduct(0));
}
