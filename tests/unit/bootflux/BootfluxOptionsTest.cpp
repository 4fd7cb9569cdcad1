/*
 * Pins down BootfluxOptions::parse, which takes the whole argument list including a program name.
 * Arguments are read left to right, and -h stops the scan. Each value option takes the next
 * argument even if it looks like an option, and a value option at the very end is dropped. Later
 * values replace earlier ones, flags once set stay set, and unknown arguments are skipped. Numbers
 * that cannot be read become 0.
 */
#include "BootfluxOptions.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

BootfluxOptions parse(const QStringList& arguments)
{
    return BootfluxOptions::parse(QStringList{QStringLiteral("bootflux")} + arguments);
}

} // namespace

TEST(BootfluxOptionsTest, DefaultsWithoutArguments)
{
    const BootfluxOptions options = parse({});
    EXPECT_EQ(options.portName, QString());
    EXPECT_EQ(options.filePath, QString());
    EXPECT_EQ(options.address, 0x08080000u);
    EXPECT_EQ(options.baudRate, 115200u);
    EXPECT_EQ(options.uploadSize, 1u);
    EXPECT_FALSE(options.download || options.upload || options.verify || options.go || options.helpRequested);
}

TEST(BootfluxOptionsTest, TakesTheDaemonsArguments)
{
    const BootfluxOptions options =
        parse({"-p", "/dev/ttyUSB0", "-b", "19200", "-f", "firmware/KA7-1.6.15.bin", "-d", "-g"});
    EXPECT_EQ(options.portName, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(options.baudRate, 19200u);
    EXPECT_EQ(options.filePath, QStringLiteral("firmware/KA7-1.6.15.bin"));
    EXPECT_TRUE(options.download && options.go);
    EXPECT_FALSE(options.upload || options.verify);
}

TEST(BootfluxOptionsTest, HelpEndsTheScanWhereverItStands)
{
    EXPECT_TRUE(parse({"-p", "x", "-d", "-h", "-b", "5"}).helpRequested);
    // The "-b 5" after -h is never read, so the baud rate keeps its default.
    EXPECT_EQ(parse({"-p", "x", "-h", "-b", "5"}).baudRate, 115200u);
    // A value option takes "-h" as its value.
    const BootfluxOptions options = parse({"-f", "-h"});
    EXPECT_FALSE(options.helpRequested);
    EXPECT_EQ(options.filePath, QStringLiteral("-h"));
}

TEST(BootfluxOptionsTest, ValueOptionsTakeTheNextArgumentWhateverItIs)
{
    const BootfluxOptions options = parse({"-p", "-d", "-v"});
    EXPECT_EQ(options.portName, QStringLiteral("-d"));
    EXPECT_FALSE(options.download);
    EXPECT_TRUE(options.verify);
    // Last one wins; flags stay set; stray arguments are skipped.
    const BootfluxOptions later = parse({"-p", "a", "stray", "-g", "-p", "b", "-g", "--p"});
    EXPECT_EQ(later.portName, QStringLiteral("b"));
    EXPECT_TRUE(later.go);
}

TEST(BootfluxOptionsTest, AddressDropsItsFirstTwoCharactersUnexamined)
{
    EXPECT_EQ(parse({"-a", "0x08080000"}).address, 0x08080000u);
    // Without "0x", the first two digits are dropped instead: "08080000" is read as hex 080000,
    // which gives 0x00080000.
    EXPECT_EQ(parse({"-a", "08080000"}).address, 0x00080000u);
    EXPECT_EQ(parse({"-a", "0x0800C000"}).address, 0x0800C000u);
    // "zz" is not hex, so the address becomes 0.
    EXPECT_EQ(parse({"-a", "0xzz"}).address, 0u);
}

TEST(BootfluxOptionsTest, UnreadableNumbersBecomeZero)
{
    EXPECT_EQ(parse({"-b", "fast"}).baudRate, 0u);
    const BootfluxOptions upload = parse({"-u", "lots"});
    EXPECT_TRUE(upload.upload);
    // -u sets upload even when its size cannot be read; the size then becomes 0.
    EXPECT_EQ(upload.uploadSize, 0u);
    EXPECT_EQ(parse({"-u", "4096"}).uploadSize, 4096u);
}

TEST(BootfluxOptionsTest, AValueOptionAtTheEndIsIgnored)
{
    const BootfluxOptions options = parse({"-d", "-u"});
    // A trailing -u with no value sets neither upload nor uploadSize, and uploadSize keeps its
    // default of 1.
    EXPECT_FALSE(options.upload);
    EXPECT_EQ(options.uploadSize, 1u);
    EXPECT_EQ(parse({"-p"}).portName, QString());
}
