// Feeds arbitrary bytes to the WebSocket server's check of upgrade requests,
// as what a new connection has received. The first two bytes choose the
// header limit, the next two the point up to which the bytes had arrived
// when the server looked at them first. Checks that a decision stands once
// made, whatever arrives after it; that an upgrade is decided only when its
// last byte has come, and hands the server a request of its own form that is
// one; and that every refusal is one of the three answers.
#include "UpgradeRequestCheck.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameDecision(const UpgradeRequestCheck& a, const UpgradeRequestCheck& b)
{
    return a.outcome == b.outcome && a.headerBytes == b.headerBytes && a.head == b.head && a.status == b.status;
}

// The request as the server is to read it: CR LF line ends, the empty line last.
void checkServerHead(const QByteArray& head)
{
    check(head.endsWith("\r\n\r\n"));
    check(!head.contains('\0'));
    const UpgradeRequestCheck again = checkUpgradeRequest(head, head.size());
    check(again.outcome == UpgradeRequestCheck::Upgrade && again.head == head && again.headerBytes == head.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int maxHeaderBytes = 1 + (data[0] | data[1] << 8);
    const QByteArray received(reinterpret_cast<const char*>(data + 4), static_cast<int>(size - 4));
    const int arrived = (data[2] | data[3] << 8) % (received.size() + 1);

    const UpgradeRequestCheck whole = checkUpgradeRequest(received, maxHeaderBytes);
    const UpgradeRequestCheck first = checkUpgradeRequest(received.left(arrived), maxHeaderBytes);
    if (first.outcome != UpgradeRequestCheck::Incomplete)
        check(sameDecision(first, whole));
    switch (whole.outcome) {
    case UpgradeRequestCheck::Incomplete:
        check(received.size() < upgradeRequestBytesToCheck(maxHeaderBytes));
        break;
    case UpgradeRequestCheck::Upgrade:
        check(whole.headerBytes > 0 && whole.headerBytes <= received.size());
        check(checkUpgradeRequest(received.left(whole.headerBytes - 1), maxHeaderBytes).outcome ==
              UpgradeRequestCheck::Incomplete);
        checkServerHead(whole.head);
        break;
    case UpgradeRequestCheck::Refuse:
        check(whole.status == 400 || whole.status == 426 || whole.status == 431);
        check(upgradeRefusal(whole.status).endsWith("\r\n\r\n"));
        break;
    }
    return 0;
}
