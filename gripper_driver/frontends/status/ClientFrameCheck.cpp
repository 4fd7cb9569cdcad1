/*
 * Inspects a client's byte stream frame by frame without reassembling payloads. Each frame's
 * start, meaning its header plus a close code when there is one, is collected byte by byte until
 * startBytesNeeded is met. Then check either refuses the frame or passes the start and counts down
 * its payload, which passes straight through. After a refusal, pass lets nothing more through, and
 * closeFrame builds the answer from the refusal text.
 */
#include "ClientFrameCheck.h"

#include <QWebSocketProtocol>
#include <algorithm>

namespace {

constexpr uchar finalFrameBit = 0x80;
constexpr uchar maskBit = 0x80;
constexpr uchar lengthBits = 0x7f;
constexpr uchar opcodeBits = 0x0f;
constexpr uchar closeOpcode = 0x8;
constexpr int sixteenBitLength = 126;
constexpr int sixtyFourBitLength = 127;
constexpr int maskingKeyBytes = 4;
constexpr int closeCodeBytes = 2;

uchar byteAt(const QByteArray& bytes, int index)
{
    return static_cast<uchar>(bytes[index]);
}

bool isMasked(const QByteArray& start)
{
    return byteAt(start, 1) & maskBit;
}

int lengthCode(const QByteArray& start)
{
    return byteAt(start, 1) & lengthBits;
}

int extendedLengthBytes(const QByteArray& start)
{
    // A length code of 126 means a 16-bit length follows, and 127 a 64-bit one.
    return lengthCode(start) == sixteenBitLength ? 2 : lengthCode(start) == sixtyFourBitLength ? 8 : 0;
}

int headerBytes(const QByteArray& start)
{
    // Example: a masked frame with length code 126 has 2 + 2 + 4 = 8 header bytes.
    return 2 + extendedLengthBytes(start) + (isMasked(start) ? maskingKeyBytes : 0);
}

quint64 payloadBytes(const QByteArray& start)
{
    if (extendedLengthBytes(start) == 0)
        return static_cast<quint64>(lengthCode(start));
    quint64 length = 0;
    for (int i = 0; i < extendedLengthBytes(start); ++i)
        length = length << 8 | byteAt(start, 2 + i);
    return length;
}

bool carriesCloseCode(const QByteArray& start)
{
    return (byteAt(start, 0) & opcodeBits) == closeOpcode && payloadBytes(start) >= closeCodeBytes;
}

// What a check of the frame needs: the two first bytes, the header, and the code of a close frame.
int startBytesNeeded(const QByteArray& start)
{
    if (start.size() < 2)
        return 2;
    // A start that is still short of its header waits for more bytes. An unmasked start is checked
    // as soon as its header is whole, so that check can refuse it.
    if (start.size() < headerBytes(start) || !isMasked(start))
        return headerBytes(start);
    // Example: a masked close frame with a 2-byte payload needs 6 + 2 = 8 bytes before it is
    // checked.
    return headerBytes(start) + (carriesCloseCode(start) ? closeCodeBytes : 0);
}

quint16 closeCode(const QByteArray& start)
{
    // The masking key is the last four header bytes. The code is the first two payload bytes, each
    // XORed with the matching key byte.
    const int key = headerBytes(start) - maskingKeyBytes;
    const int code = headerBytes(start);
    return static_cast<quint16>((byteAt(start, code) ^ byteAt(start, key)) << 8 |
                                (byteAt(start, code + 1) ^ byteAt(start, key + 1)));
}

// The codes a peer may send (RFC 6455 section 7.4), as far as QWebSocket takes them.
bool isValidCloseCode(quint16 code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

} // namespace

QByteArray ClientFrameCheck::pass(const QByteArray& received)
{
    QByteArray passed;
    // Bytes after a refused frame are dropped, including the rest of this input.
    for (int i = 0; i < received.size() && !refused();) {
        if (payloadBytesLeft == 0) {
            takeStartByte(received[i++], passed);
            continue;
        }
        // Payload passes in runs, up to the end of the frame or of the input.
        const qint64 size = static_cast<qint64>(std::min<quint64>(payloadBytesLeft, received.size() - i));
        passed += received.mid(i, static_cast<int>(size));
        i += static_cast<int>(size);
        payloadBytesLeft -= static_cast<quint64>(size);
    }
    return passed;
}

bool ClientFrameCheck::refused() const
{
    return !refusal.isEmpty();
}

QByteArray ClientFrameCheck::closeFrame() const
{
    const QByteArray reason = refusal.toUtf8();
    QByteArray frame;
    frame.append(static_cast<char>(finalFrameBit | closeOpcode));
    // Code and reason share one length byte; both refusal texts stay well under 126 bytes.
    frame.append(static_cast<char>(closeCodeBytes + reason.size()));
    frame.append(static_cast<char>(QWebSocketProtocol::CloseCodeProtocolError >> 8));
    frame.append(static_cast<char>(QWebSocketProtocol::CloseCodeProtocolError & 0xff));
    return frame + reason;
}

void ClientFrameCheck::takeStartByte(char byte, QByteArray& passed)
{
    frameStart.append(byte);
    // The needed count only grows as bytes arrive, so checking for equality finds the moment the
    // start is whole.
    if (frameStart.size() == startBytesNeeded(frameStart))
        check(passed);
}

void ClientFrameCheck::check(QByteArray& passed)
{
    if (!isMasked(frameStart)) {
        refusal = QStringLiteral("Client frames must be masked.");
        return;
    }
    if (carriesCloseCode(frameStart) && !isValidCloseCode(::closeCode(frameStart))) {
        refusal = QStringLiteral("Invalid close code %1 detected.").arg(::closeCode(frameStart));
        return;
    }
    // Payload bytes already held in the start, such as a close code, are subtracted. Example: a
    // close frame with a 2-byte payload holds 8 bytes against a 6-byte header, leaving 0.
    payloadBytesLeft = payloadBytes(frameStart) - static_cast<quint64>(frameStart.size() - headerBytes(frameStart));
    passed += frameStart;
    frameStart.clear();
}
