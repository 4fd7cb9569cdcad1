/*
 * Checks checkUpgradeRequest, which judges a WebSocket opening request from the received bytes and
 * a byte limit. The result is Incomplete until the empty line that ends the header, Upgrade for a
 * valid request, or Refuse with status 400, 426 or 431. Requests are built by the WebSocketBytes
 * helpers from a browser-like list of field lines, which the helpers here replace, remove or add
 * to. The tests also cover headerBytes, the rewritten head handed to the server, and the answers
 * of upgradeRefusal.
 */
#include "QtPrinters.h"
#include "UpgradeRequestCheck.h"
#include "WebSocketBytes.h"

#include "http/EmptyLinesBeforeRequest.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

const QList<QByteArray> browserFields = upgradeRequestFields();
const QByteArray validKey = "dGhlIHNhbXBsZSBub25jZQ==";
const QByteArray validRequest = upgradeRequest();

// The valid request with one field replaced, added, or left out for a null value.
QByteArray requestWith(const QByteArray& name, const QByteArray& value)
{
    return upgradeRequest(withField(browserFields, name, value));
}

QByteArray requestWithout(const QByteArray& name)
{
    // A null value makes withField leave the field out, which is not the same as the empty string
    // used for the empty Host case below.
    return requestWith(name, QByteArray());
}

QByteArray requestWithLine(const QByteArray& requestLine)
{
    return upgradeRequest(browserFields, requestLine);
}

// withExtraLines(95) is the case named "100 header lines" and 96 the one named "101", so the line
// limit falls between them.
QByteArray withExtraLines(int count)
{
    QList<QByteArray> extra;
    for (int i = 0; i < count; ++i)
        extra.append("X-Extra-" + QByteArray::number(i) + ": y");
    return upgradeRequest(browserFields + extra);
}

// The request with its lines ended by a bare LF.
QByteArray withBareLineFeeds(QByteArray request)
{
    return request.replace("\r\n", "\n");
}

// Empty lines before a request line, as many as the server ignores, of both line ends.
const QByteArray mostEmptyLines =
    QByteArray("\r\n\n").repeated(HttpCommunication::EmptyLinesBeforeRequest::__maxLines / 2);

// The valid request with Connection and Upgrade on the lines given.
QByteArray withListLines(const QList<QByteArray>& connection, const QList<QByteArray>& upgrade)
{
    // Both fields are removed first, so only the lines given here carry them.
    QList<QByteArray> fields = withField(withField(browserFields, "Connection", {}), "Upgrade", {});
    for (const QByteArray& value : connection)
        fields.append("Connection: " + value);
    for (const QByteArray& value : upgrade)
        fields.append("Upgrade: " + value);
    return upgradeRequest(fields);
}

struct HandshakeCase
{
    const char* name;
    QByteArray received;
    int limit;
    // 101 for an upgrade, 0 for a request still arriving, else the status of the refusal.
    int expected;
};

// Folds the check into one number so each table row states its outcome as a single int; a refusal
// gives its status.
int handshakeOutcome(const UpgradeRequestCheck& check)
{
    switch (check.outcome) {
    case UpgradeRequestCheck::Incomplete:
        return 0;
    case UpgradeRequestCheck::Upgrade:
        return 101;
    case UpgradeRequestCheck::Refuse:
        break;
    }
    return check.status;
}

} // namespace

TEST(UpgradeRequestCheckTest, UpgradesOnlyValidRequestsAndAnswersEveryOther)
{
    // The key must be base64 of exactly 16 bytes, and "…jZR==" is refused because it sets bits
    // beyond them. A version other than 13 gets 426 rather than 400. Connection and Upgrade are
    // token lists that may span several lines and are compared without regard to case, where
    // "websocket/13" and "websockets" do not count. A line of 8192 bytes ("X-Long: " is 8 of them)
    // passes and one of 8193 gets 431. Reaching the limit before the header ends gives 431 rather
    // than Incomplete. Up to __maxLines empty lines before the request line are ignored and not
    // counted against the limit, but one more, or a bare CR, gives 400 even before the request
    // arrives.
    const std::vector<HandshakeCase> cases = {
        {"valid", validRequest, 4096, 101},
        {"any path and query", requestWithLine("GET /a/b?x=1 HTTP/1.1"), 4096, 101},
        {"names and values in any case",
         upgradeRequest({"host: x", "UPGRADE: WebSocket", "connection: keep-alive, UPGRADE",
                         "SEC-WEBSOCKET-KEY: " + validKey, "sec-websocket-version:13"}),
         4096, 101},
        {"a browser's fields besides", requestWith("Sec-WebSocket-Extensions", "permessage-deflate"), 4096, 101},
        {"still arriving", validRequest.left(validRequest.size() - 1), 4096, 0},
        {"nothing yet", QByteArray(), 4096, 0},
        {"missing key", requestWithout("Sec-WebSocket-Key"), 4096, 400},
        {"key of 3 bytes", requestWith("Sec-WebSocket-Key", "abc"), 4096, 400},
        {"key of 17 bytes", requestWith("Sec-WebSocket-Key", QByteArray(17, 'k').toBase64()), 4096, 400},
        {"key not in base64", requestWith("Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25j!Q=="), 4096, 400},
        {"key with bits past its 16 bytes", requestWith("Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZR=="), 4096, 400},
        {"two keys", upgradeRequest(browserFields + QList<QByteArray>{"Sec-WebSocket-Key: " + validKey}), 4096,
         400},
        {"missing version", requestWithout("Sec-WebSocket-Version"), 4096, 400},
        {"version 8", requestWith("Sec-WebSocket-Version", "8"), 4096, 426},
        {"versions listed", requestWith("Sec-WebSocket-Version", "13, 8"), 4096, 426},
        {"no Upgrade", requestWithout("Upgrade"), 4096, 400},
        {"Upgrade to another protocol", requestWith("Upgrade", "h2c"), 4096, 400},
        {"no Connection", requestWithout("Connection"), 4096, 400},
        {"Connection without upgrade", requestWith("Connection", "keep-alive"), 4096, 400},
        {"Connection on two lines", withListLines({"keep-alive", "Upgrade"}, {"websocket"}), 4096, 101},
        {"Connection on two lines, upgrade first", withListLines({"Upgrade", "keep-alive"}, {"websocket"}), 4096, 101},
        {"Connection on two lines without upgrade", withListLines({"keep-alive", "close"}, {"websocket"}), 4096, 400},
        {"Connection with empty list elements", withListLines({", ,Upgrade,"}, {"websocket"}), 4096, 101},
        {"Upgrade listing websocket among others", withListLines({"Upgrade"}, {"h2c, WebSocket, x/1"}), 4096, 101},
        {"Upgrade on two lines", withListLines({"Upgrade"}, {"h2c", "websocket"}), 4096, 101},
        {"Upgrade on two lines, websocket first", withListLines({"Upgrade"}, {"websocket", "h2c"}), 4096, 101},
        {"Upgrade listing other protocols only", withListLines({"Upgrade"}, {"h2c, websocket/13", "websockets"}), 4096,
         400},
        {"no Host", requestWithout("Host"), 4096, 400},
        {"empty Host", requestWith("Host", ""), 4096, 400},
        {"POST", requestWithLine("POST / HTTP/1.1"), 4096, 400},
        {"HTTP/1.0", requestWithLine("GET / HTTP/1.0"), 4096, 400},
        {"no version in the request line", requestWithLine("GET /"), 4096, 400},
        {"two spaces in the request line", requestWithLine("GET  / HTTP/1.1"), 4096, 400},
        {"a byte beyond ASCII in the path", requestWithLine("GET /\xc3\xa9 HTTP/1.1"), 4096, 400},
        {"Host twice", upgradeRequest(browserFields + QList<QByteArray>{"Host: y"}), 4096, 400},
        {"version twice", upgradeRequest(browserFields + QList<QByteArray>{"Sec-WebSocket-Version: 13"}), 4096, 400},
        {"a folded line", upgradeRequest(browserFields + QList<QByteArray>{" folded"}), 4096, 400},
        {"a line without colon", upgradeRequest(browserFields + QList<QByteArray>{"X-Bad"}), 4096, 400},
        {"a space before the colon", requestWith("X-Space ", "y"), 4096, 400},
        {"a control character in a value", requestWith("X-Ctl", "a\x01z"), 4096, 400},
        {"a carriage return in a value", requestWith("X-Cr", "a\rz"), 4096, 400},
        {"a line feed ends a value", requestWith("X-Lf", "a\nX-Next: z"), 4096, 101},
        {"a line feed before a line that is no field", requestWith("X-Lf", "a\nno field"), 4096, 400},
        {"bare line feeds", withBareLineFeeds(validRequest), 4096, 101},
        {"bare line feeds and CR LF", validRequest.left(validRequest.size() - 2) + "\n", 4096, 101},
        {"bare line feeds, still arriving", withBareLineFeeds(validRequest).chopped(1), 4096, 0},
        {"bare line feeds, missing key", withBareLineFeeds(requestWithout("Sec-WebSocket-Key")), 4096, 400},
        {"bare line feeds, version 8", withBareLineFeeds(requestWith("Sec-WebSocket-Version", "8")), 4096, 426},
        {"100 header lines", withExtraLines(95), 4096, 101},
        {"101 header lines", withExtraLines(96), 4096, 431},
        {"101 header lines ended by bare line feeds", withBareLineFeeds(withExtraLines(96)), 4096, 431},
        {"a line of 8192 bytes", requestWith("X-Long", QByteArray(8192 - 8, 'l')), 65536, 101},
        {"a line of 8193 bytes", requestWith("X-Long", QByteArray(8193 - 8, 'l')), 65536, 431},
        {"a request of 9000 bytes", upgradeRequestOfSize(9000), 65536, 101},
        {"at the limit", validRequest, validRequest.size(), 101},
        {"one byte over the limit", validRequest, validRequest.size() - 1, 431},
        {"the limit reached without the end of the header", validRequest.left(100), 100, 431},
        {"an empty line before the request line", "\r\n" + validRequest, 4096, 101},
        {"a bare LF before the request line", "\n" + validRequest, 4096, 101},
        {"the most empty lines before the request line", mostEmptyLines + validRequest, 4096, 101},
        {"empty lines before, not counted against the limit", mostEmptyLines + validRequest, validRequest.size(), 101},
        {"empty lines before, the request still to come", mostEmptyLines + "\r", 4096, 0},
        {"one empty line more", mostEmptyLines + "\r\n" + validRequest, 4096, 400},
        {"one empty line more, the request still to come", mostEmptyLines + "\n", 4096, 400},
        {"a CR before the request line", "\r" + validRequest, 4096, 400},
        {"an empty line ended by CR CR LF before the request line", "\r\r\n" + validRequest, 4096, 400},
        {"lines ended by CR CR LF", QByteArray(validRequest).replace("\r\n", "\r\r\n"), 4096, 400},
        {"the request line ended by CR CR LF, the rest still to come", "GET / HTTP/1.1\r\r\n", 4096, 400},
        {"the empty line ended by CR CR LF", validRequest.chopped(2) + "\r\r\n", 4096, 400},
    };
    // Every case is judged from its whole bytes in a single call.
    for (const HandshakeCase& c : cases)
        EXPECT_EQ(handshakeOutcome(checkUpgradeRequest(c.received, c.limit)), c.expected) << c.name;
}

TEST(UpgradeRequestCheckTest, MeasuresTheHeaderWithoutTheFramesThatFollowIt)
{
    for (const QByteArray& request : {validRequest, withBareLineFeeds(validRequest), mostEmptyLines + validRequest}) {
        // Bytes after the empty line, here the start of a frame, must not count toward
        // headerBytes, which still includes any leading empty lines.
        const UpgradeRequestCheck check = checkUpgradeRequest(request + "\x81\x85 first frame", 4096);
        EXPECT_EQ(check.outcome, UpgradeRequestCheck::Upgrade) << request.toStdString();
        EXPECT_EQ(check.headerBytes, request.size()) << request.toStdString();
    }
}

// The server reads one line of each field, compares Upgrade whole and ends lines with CR LF only.
TEST(UpgradeRequestCheckTest, HandsTheServerEachValidRequestInTheFormItReads)
{
    // Mixes bare LF with CR LF and spreads Connection over two lines whose names differ in case.
    const QByteArray listed = "GET /a?b HTTP/1.1\nhost: x\nConnection: keep-alive\nupgrade: h2c, websocket\n"
                              "CONNECTION: Upgrade\r\nSec-WebSocket-Key: " +
                              validKey + "\nSec-WebSocket-Version: 13\nOrigin: http://x\n\n";
    // The original Upgrade and Connection lines are dropped wherever they stood, and one line of
    // each is appended after the other fields, which keep their order and case.
    EXPECT_EQ(checkUpgradeRequest(listed, 4096).head,
              "GET /a?b HTTP/1.1\r\nhost: x\r\nSec-WebSocket-Key: " + validKey +
                  "\r\nSec-WebSocket-Version: 13\r\nOrigin: http://x\r\n"
                  "Upgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
    // Even for the valid request, the two fields move to the end.
    EXPECT_EQ(checkUpgradeRequest(validRequest, 4096).head,
              upgradeRequest(withField(withField(browserFields, "Upgrade", {}), "Connection", {}) +
                             QList<QByteArray>{"Upgrade: websocket", "Connection: Upgrade"}));
}

// Whatever a client's writes cut the request into, it is decided once, when it is whole.
TEST(UpgradeRequestCheckTest, DecidesNothingBeforeTheEmptyLineThatEndsTheRequest)
{
    // These include leading empty lines and list fields split over two lines. For each request,
    // every proper prefix must stay Incomplete and only the whole request is upgraded.
    for (const QByteArray& request : {validRequest, withBareLineFeeds(validRequest), mostEmptyLines + validRequest,
                                      withListLines({"keep-alive", "Upgrade"}, {"h2c", "websocket"})}) {
        for (int size = 0; size < request.size(); ++size)
            EXPECT_EQ(checkUpgradeRequest(request.left(size), 4096).outcome, UpgradeRequestCheck::Incomplete)
                << size << " bytes of " << request.toStdString();
        EXPECT_EQ(checkUpgradeRequest(request, 4096).outcome, UpgradeRequestCheck::Upgrade) << request.toStdString();
    }
}

// Every refusal has an empty body and closes the connection, and a 426 also names the websocket
// protocol and version 13.
TEST(UpgradeRequestCheckTest, RefusesWithAWholeAnswerThatEndsTheConnection)
{
    const QByteArray end = "Connection: close\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(upgradeRefusal(400), "HTTP/1.1 400 Bad Request\r\n" + end);
    EXPECT_EQ(upgradeRefusal(426),
              "HTTP/1.1 426 Upgrade Required\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n" + end);
    EXPECT_EQ(upgradeRefusal(431), "HTTP/1.1 431 Request Header Fields Too Large\r\n" + end);
}
