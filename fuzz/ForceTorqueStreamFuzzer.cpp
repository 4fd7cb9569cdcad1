// Feeds arbitrary bytes to the force-torque sensor's stream decoder the way a
// sensor's line delivers them: in chunks, each appended to the stream buffer
// and decoded at once. The first byte chooses the stream mode (0 to 3, 3 not
// streaming), the second the chunk size; the rest arrives twice, so that an
// input of half the buffer's bound fills it. Checks the bound and that every
// frame taken decodes to its count of values.
#include "devices/ForceTorqueStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 4;
    const size_t chunk = 1 + data[1];
    const int frameLength = ForceTorqueStream::frameLength(mode);
    const int valueCount = mode == 0 ? 6 : 12;
    QByteArray buffer;
    const size_t received = 2 * (size - 2);
    for (size_t offset = 0; offset < received;) {
        const size_t start = 2 + offset % (size - 2);
        const size_t length = std::min({chunk, received - offset, size - start});
        const QByteArray bytes(reinterpret_cast<const char*>(data + start), static_cast<int>(length));
        ForceTorqueStream::append(buffer, bytes);
        offset += length;
        ForceTorqueStream::decode(buffer, frameLength, [] {}, [mode, valueCount](const QByteArray& frame) {
            const QVector<float> values =
                mode == 2 ? ForceTorqueStream::pads(frame) : ForceTorqueStream::forcesAndMoments(frame);
            if (values.size() != valueCount)
                std::abort();
        });
        if (buffer.size() > ForceTorqueStream::maxBufferSize || (frameLength > 0 && buffer.size() >= frameLength))
            std::abort();
    }
    return 0;
}
