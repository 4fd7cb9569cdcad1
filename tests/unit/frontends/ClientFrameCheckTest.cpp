/*
 * Checks ClientFrameCheck, which passes a client's WebSocket frames through unchanged until one
 * breaks the rules, then stops and keeps a close frame for the refusal. Frames come from the
 * WebSocketBytes helpers. Each case is fed in two pieces at many split points, so the result must
 * not depend on how the bytes arrive. Frames that come before a bad one still pass.
 */
#include "ClientFrameCheck.h"
#include "QtPrinters.h"
#include "WebSocketBytes.h"

#include <gtest/gtest.h>

namespace {

struct FrameCase
{
    const char* name;
    // The bytes fed to the check, which may hold several frames in a row.
    QByteArray received;
    // What passes; a refusal's close frame, or nothing.
    QByteArray passed;
    QByteArray refusal;
};

} // namespace

TEST(ClientFrameCheckTest, PassesMaskedFramesAndRefusesUnmaskedOnesAndCloseCodesOutOfRange)
{
    const QByteArray text = clientFrame(0x1, "hello");
    const QByteArray medium = clientFrame(0x2, QByteArray(300, 'm'));
    const QByteArray large = clientFrame(0x1, QByteArray(70000, 'l'));
    const QByteArray unmasked = serverProtocolErrorFrame("Client frames must be masked.");
    // Close codes 1000, 1011 and 3000 to 4999 pass, as does a close frame with no code. Codes 999,
    // 1005, 2999 and 5000 are refused with a message naming the code. An unmasked frame is refused
    // whatever its opcode.
    const std::vector<FrameCase> cases = {
        {"a text", text, text, {}},
        {"frames of every length form", text + medium + large + text, text + medium + large + text, {}},
        {"an empty ping", clientFrame(0x9, {}), clientFrame(0x9, {}), {}},
        {"an unmasked text", clientFrame(0x1, "hello", false), {}, unmasked},
        {"an unmasked text after a masked one", medium + clientFrame(0x1, "hello", false) + text, medium, unmasked},
        {"an unmasked close", clientFrame(0x8, "\x03\xe8", false), {}, unmasked},
        {"a close without code", clientFrame(0x8, {}), clientFrame(0x8, {}), {}},
        {"a close with 1000 and a reason", clientCloseFrame(1000, "bye"), clientCloseFrame(1000, "bye"), {}},
        {"a close with 1011", clientCloseFrame(1011), clientCloseFrame(1011), {}},
        {"a close with 3000", clientCloseFrame(3000), clientCloseFrame(3000), {}},
        {"a close with 4999", clientCloseFrame(4999), clientCloseFrame(4999), {}},
        {"a close with 999", text + clientCloseFrame(999), text, serverProtocolErrorFrame("Invalid close code 999 detected.")},
        {"a close with 1005", clientCloseFrame(1005), {}, serverProtocolErrorFrame("Invalid close code 1005 detected.")},
        {"a close with 2999", clientCloseFrame(2999), {}, serverProtocolErrorFrame("Invalid close code 2999 detected.")},
        {"a close with 5000", clientCloseFrame(5000, "x"), {}, serverProtocolErrorFrame("Invalid close code 5000 detected.")},
    };
    for (const FrameCase& c : cases) {
        // In one piece, and split in two at every offset.
        for (int split = 0; split <= c.received.size(); split += split < 40 ? 1 : 997) {
            // A fresh check for every split keeps state from one split out of the next. Offsets
            // below 40 step by one to cover every header byte, and larger ones step by 997 through
            // the 70000-byte payload.
            ClientFrameCheck check;
            QByteArray passed = check.pass(c.received.left(split));
            passed += check.pass(c.received.mid(split));
            EXPECT_EQ(passed, c.passed) << c.name << " split at " << split;
            EXPECT_EQ(check.refused(), !c.refusal.isEmpty()) << c.name << " split at " << split;
            if (check.refused()) {
                EXPECT_EQ(check.closeFrame(), c.refusal) << c.name;
            }
        }
    }
}

TEST(ClientFrameCheckTest, HoldsTheStartOfAFrameBackUntilItCanBeChecked)
{
    ClientFrameCheck check;
    const QByteArray close = clientCloseFrame(5000);
    // The header and the first byte of the code: nothing to decide yet.
    EXPECT_EQ(check.pass(close.left(7)), QByteArray());
    EXPECT_FALSE(check.refused());
    // The second code byte completes 5000, so the frame is refused and none of its bytes were ever
    // passed.
    EXPECT_EQ(check.pass(close.mid(7)), QByteArray());
    EXPECT_TRUE(check.refused());
    // After a refusal, even a valid masked frame passes nothing.
    EXPECT_EQ(check.pass(clientFrame(0x1, "after")), QByteArray());
}
