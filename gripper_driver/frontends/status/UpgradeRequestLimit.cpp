/*
 * Classifies the bytes received on a new connection against the upgrade header limit, looking only
 * for the CR LF CR LF that ends the header. The limit itself is read once per process from the
 * environment.
 */
#include "UpgradeRequestLimit.h"

#include <QtGlobal>

namespace {

constexpr int defaultMaxHeaderBytes = 4096;
const QByteArray endOfHeader = QByteArrayLiteral("\r\n\r\n");

int readMaxHeaderBytes()
{
    bool isNumber = false;
    const int value = qEnvironmentVariableIntValue("UWS_HTTP_MAX_HEADERS_SIZE", &isNumber);
    return isNumber && value > 0 ? value : defaultMaxHeaderBytes;
}

} // namespace

UpgradeRequestHeader checkUpgradeRequestHeader(const QByteArray& received, int maxHeaderBytes)
{
    const int end = received.indexOf(endOfHeader);
    // The header counts up to and including the end marker. With a limit of 4096, a marker
    // starting at byte 4092 ends at 4096 and is Complete; one starting a byte later is TooLarge.
    if (end >= 0)
        return end + endOfHeader.size() <= maxHeaderBytes ? UpgradeRequestHeader::Complete
                                                          : UpgradeRequestHeader::TooLarge;
    // With no marker yet, having reached the limit already means that the header cannot fit.
    return received.size() >= maxHeaderBytes ? UpgradeRequestHeader::TooLarge : UpgradeRequestHeader::Incomplete;
}

int maxUpgradeRequestHeaderBytes()
{
    static const int maxHeaderBytes = readMaxHeaderBytes();
    return maxHeaderBytes;
}
