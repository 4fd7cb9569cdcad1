/*
 * Builds stream frames by hand and checks ForceTorqueStream's decoding of a byte buffer, the
 * scaling of its values, the pad floats, the bound on its buffer and each stream mode's frame
 * length.
 */
#include "devices/ForceTorqueStream.h"
#include "kbx/Crc16Modbus.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A stream frame: header, the payload, the CRC low byte first.
QByteArray frame(const QByteArray& payload)
{
    // The CRC covers the header as well as the payload.
    QByteArray bytes = QByteArray("\x20\x4E", 2) + payload;
    const quint16 crc = kbx::computeCrc16Modbus(bytes.constData(), static_cast<unsigned int>(bytes.size()));
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    return bytes;
}

QByteArray shorts(const QVector<qint16>& values)
{
    QByteArray payload;
    for (qint16 value : values) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        payload.append(bytes, 2);
    }
    return payload;
}

// Six shorts make a 12-byte payload and a 16-byte frame, the length that decode uses by default
// and that frameLength(0) gives.
const QByteArray goodFrame = frame(shorts({100, -200, 300, 1000, -2000, 3000}));

struct Decoded
{
    int frames = 0;
    int steps = 0;
};

// Counts the frames handed out and the loop steps announced.
Decoded decode(QByteArray& buffer, int length = 16)
{
    Decoded decoded;
    ForceTorqueStream::decode(
        buffer, length, [&decoded] { ++decoded.steps; }, [&decoded](const QByteArray&) { ++decoded.frames; });
    return decoded;
}

QByteArray withBadCrc(QByteArray bytes)
{
    bytes[bytes.size() - 1] = static_cast<char>(bytes.at(bytes.size() - 1) ^ 0xFF);
    return bytes;
}

TEST(StreamDecoderTest, TakesGoodFramesAndSkipsTheRest)
{
    struct Row
    {
        const char* name;
        QByteArray buffer;
        int frames;
        int left;
    };
    // The four bytes after the first frame begin a header but are too few for a frame, so they
    // stay; a bad CRC drops only its own frame.
    const Row rows[] = {
        {"a frame and four more bytes", goodFrame + "\x20\x4E\x01\x02", 1, 4},
        {"garbage before the header", "\x01\x4E\xFF" + goodFrame, 1, 0},
        // 0x20 0x20 0x4E: two bytes go, and the frame at the second byte with them.
        {"a header after a lone first byte", "\x20" + goodFrame, 0, 15},
        {"a bad CRC, then a good frame", withBadCrc(goodFrame) + goodFrame, 1, 0},
        {"less than a frame", goodFrame.left(15), 0, 15},
    };
    for (const Row& row : rows) {
        QByteArray buffer = row.buffer;
        EXPECT_EQ(decode(buffer).frames, row.frames) << row.name;
        EXPECT_EQ(buffer.size(), row.left) << row.name;
    }
}

TEST(StreamDecoderSplitTest, AFrameSplitAtAnyOffsetIsDecodedOnce)
{
    // The first call must keep the partial frame so that the second, with the rest appended, takes
    // it and empties the buffer.
    for (int offset = 1; offset < goodFrame.size(); ++offset) {
        QByteArray buffer = goodFrame.left(offset);
        const Decoded first = decode(buffer);
        buffer += goodFrame.mid(offset);
        EXPECT_EQ(first.frames + decode(buffer).frames, 1) << "split at " << offset;
        EXPECT_TRUE(buffer.isEmpty()) << "split at " << offset;
    }
}

TEST(StreamDecoderStepTest, EachStepOfTheLoopIsAnnounced)
{
    QByteArray buffer = "\x01\x02" + goodFrame;
    // Two stray bytes before a frame give three steps; fewer bytes than a frame give none.
    EXPECT_EQ(decode(buffer).steps, 3);
    buffer = goodFrame.left(15);
    EXPECT_EQ(decode(buffer).steps, 0);
}

TEST(StreamValuesTest, ForcesAreInHundredthsAndMomentsInThousandths)
{
    // 100 and 1000 both become 1.0, so the first three values are hundredths and the last three
    // thousandths; in the twelve-value frame, indices 6 and 7 are hundredths, the int16 extremes
    // included, and 9 and 10 thousandths.
    EXPECT_EQ(ForceTorqueStream::forcesAndMoments(goodFrame), (QVector<float>{1.0F, -2.0F, 3.0F, 1.0F, -2.0F, 3.0F}));
    const QVector<float> twelve = ForceTorqueStream::forcesAndMoments(
        frame(shorts({1, 2, 3, 4, 5, 6, -32768, 32767, 0, -1, 250, 10})));
    ASSERT_EQ(twelve.size(), 12);
    EXPECT_FLOAT_EQ(twelve[6], -327.68F);
    EXPECT_FLOAT_EQ(twelve[7], 327.67F);
    EXPECT_FLOAT_EQ(twelve[9], -0.001F);
    EXPECT_FLOAT_EQ(twelve[10], 0.25F);
}

TEST(StreamValuesTest, PadValuesAreLittleEndianSinglePrecision)
{
    // Eight bytes for two floats plus 40 zero bytes make a 48-byte payload, twelve floats, and a
    // 52-byte frame.
    QByteArray payload = QByteArray::fromHex("0000803fa4709dbf");
    payload.append(QByteArray(40, '\0'));
    const QVector<float> pads = ForceTorqueStream::pads(frame(payload));
    ASSERT_EQ(pads.size(), 12);
    EXPECT_EQ(pads[0], 1.0F);
    EXPECT_NEAR(pads[1], -1.23, 1e-6);
}

TEST(StreamBufferTest, KeepsTheNewestBytesUpToItsBound)
{
    QByteArray buffer;
    // Of 6000 bytes, all 3000 newest remain along with some older ones, so the bound lies above
    // 3000 and below 6000.
    ForceTorqueStream::append(buffer, QByteArray(3000, 'a'));
    ForceTorqueStream::append(buffer, QByteArray(3000, 'b'));
    ASSERT_EQ(buffer.size(), ForceTorqueStream::maxBufferSize);
    EXPECT_EQ(buffer.count('b'), 3000);
    EXPECT_TRUE(buffer.startsWith('a'));
}

TEST(StreamBufferTest, FrameLengthsOfTheStreamModes)
{
    EXPECT_EQ(ForceTorqueStream::frameLength(0), 16);
    EXPECT_EQ(ForceTorqueStream::frameLength(1), 28);
    EXPECT_EQ(ForceTorqueStream::frameLength(2), 52);
    // Modes outside 0 to 2 have no frame length.
    EXPECT_EQ(ForceTorqueStream::frameLength(3), 0);
    EXPECT_EQ(ForceTorqueStream::frameLength(-1), 0);
}

} // namespace
