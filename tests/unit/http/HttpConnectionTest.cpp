/*
 * Drives the HTTP server from raw bytes: an HttpTestClient writes requests, the fixture records
 * each reported request and response in exchanges and answers through its onRequest hook, which a
 * test may replace. The checks then read the parsed request, the answer on the wire, the captured
 * log or the fixture's counts of live objects. The cases cover parsing, requests cut at any byte,
 * pipelining and keep-alive, peers that leave early, chunked and oversized bodies, malformed
 * heads, and the bounds on head and body size.
 */
#include "HttpServerFixture.h"
#include "HttpTestClient.h"
#include "LogCapture.h"
#include "WaitUntil.h"

#include "http/EmptyLinesBeforeRequest.h"
#include "http/HttpConnection.h"
#include "http/HttpResponder.h"

#include <QSignalSpy>

using namespace HttpCommunication;

namespace {

// Frames each chunk as its size in hex, CR LF, the bytes and CR LF, then ends with the zero chunk
// and the empty line; " in chunks" is ten bytes, so its size line reads a.
QByteArray chunked(const QByteArrayList& chunks)
{
    QByteArray message = "POST /rpc HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const QByteArray& chunk : chunks)
        message += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    return message + "0\r\n\r\n";
}

// A whole GET whose head (request line, fields, line ends and the empty line)
// takes exactly size bytes: empty fields of two letters, then one that pads.
QByteArray getWithHeadOf(int size)
{
    // Worked for 1000: 180 fields of five bytes follow the 16-byte request line, X-Pad: adds 7 for
    // a head of 923, and 73 pad bytes plus the four closing bytes reach 1000; for any size of 100
    // or more the pad stays between 73 and 77 bytes.
    QByteArray head = "GET / HTTP/1.1\r\n" + QByteArray("ab:\r\n").repeated((size - 100) / 5) + "X-Pad: ";
    return head + QByteArray(size - head.size() - 4, 'p') + "\r\n\r\n";
}

// Empty lines before a request line, as many as the server ignores, of both line ends.
const QByteArray mostEmptyLines = QByteArray("\r\n\n").repeated(EmptyLinesBeforeRequest::__maxLines / 2);

} // namespace

// Empty subclass that gives the fixture this suite's name.
class HttpConnectionTest : public HttpServerFixture
{
};

// Content-Type sent twice keeps the last value under one key, lookups ignore case, a field with no
// value reads as empty, the path keeps its percent escape, and the four keys are content-type,
// x-empty, x-next and content-length.
TEST_F(HttpConnectionTest, RequestLineHeadersAndBodyAreParsed)
{
    HttpTestClient client(port());
    client.send("POST /a/b%20c?x=1&y=2 HTTP/1.1\r\nContent-Type: text/xml\r\ncontent-type: text/plain\r\n"
                "X-Empty:\r\nX-Next: 1\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(splitResponse(client.readResponse()).body, "hello");

    ASSERT_EQ(exchanges.size(), 1u);
    HttpRequest* request = exchanges[0].request;
    EXPECT_EQ(request->method(), HttpRequest::HTTP_POST);
    EXPECT_EQ(request->methodString(), "HTTP_POST");
    EXPECT_EQ(request->httpVersion(), "1.1");
    EXPECT_EQ(request->url().query(), "x=1&y=2");
    EXPECT_EQ(request->path(), "/a/b%20c");
    EXPECT_EQ(request->remoteAddress(), "127.0.0.1");
    EXPECT_EQ(request->header("CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(request->header("X-Empty"), "");
    EXPECT_EQ(request->header("x-next"), "1");
    EXPECT_EQ(request->header("Absent"), "");
    EXPECT_EQ(request->headers().keys().size(), 4);
    EXPECT_TRUE(request->isComplete());
    // The same path, method name and headers are also readable as Qt properties.
    EXPECT_EQ(request->property("path").toString(), "/a/b%20c");
    EXPECT_EQ(request->property("method").toString(), "HTTP_POST");
    EXPECT_EQ(request->property("headers").value<HeaderHash>(), request->headers());
}

TEST_F(HttpConnectionTest, AbsoluteTargetGivesHostAndPort)
{
    QUrl url;
    QString version;
    // Keeps the parsed URL and version before answering.
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        url = request->url();
        version = request->httpVersion();
        answerWhenEnded(request, response);
    };
    HttpTestClient client(port());
    // An absolute-form target with user, port, query and fragment, in an HTTP/1.0 request.
    client.send("GET http://user@example.com:8080/p?q#f HTTP/1.0\r\n\r\n");
    // Reads until the server closes; an answer must have been written before that.
    EXPECT_FALSE(client.readUntilClosed().isEmpty());
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.host(), "example.com");
    EXPECT_EQ(url.port(), 8080);
    EXPECT_EQ(url.userInfo(), "user");
    EXPECT_EQ(url.path(), "/p");
    EXPECT_EQ(url.query(), "q");
    EXPECT_EQ(url.fragment(), "f");
    EXPECT_EQ(version, "1.0");
}

// value is what method() must return and name what methodString() must give; a null name marks a
// method that has none.
struct MethodCase
{
    QByteArray method;
    int value;
    QString name;
};

class HttpMethodTest : public HttpServerFixture, public ::testing::WithParamInterface<MethodCase>
{
};

TEST_P(HttpMethodTest, MethodIsNamedAfterTheRequestLine)
{
    HttpTestClient client(port());
    client.send(GetParam().method + " / HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(client.readResponse().isEmpty());
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].request->method(), GetParam().value);
    EXPECT_EQ(exchanges[0].request->methodString(), GetParam().name);
    // Tells a null name from an empty one for the unnamed method.
    EXPECT_EQ(exchanges[0].request->methodString().isNull(), GetParam().name.isNull());
}

// LINK is expected as -1 with a null name; the other numbers are the values method() is expected
// to return for each name.
INSTANTIATE_TEST_SUITE_P(Methods, HttpMethodTest,
                         ::testing::Values(MethodCase{"DELETE", 0, "HTTP_DELETE"}, MethodCase{"GET", 1, "HTTP_GET"},
                                           MethodCase{"REPORT", 16, "HTTP_REPORT"},
                                           MethodCase{"M-SEARCH", 20, "HTTP_MSEARCH"},
                                           MethodCase{"PATCH", 24, "HTTP_PATCH"},
                                           MethodCase{"PURGE", 25, "HTTP_PURGE"}, MethodCase{"LINK", -1, QString()}),
                         [](const ::testing::TestParamInfo<MethodCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // hyphen of M-SEARCH is removed.
                             return QByteArray(info.param.method).replace('-', "").toStdString();
                         });

// Every way of cutting one request in two must give the same request, also
// one that cuts a character of a header value in two, or a CR LF of the empty
// lines before it.
TEST_F(HttpConnectionTest, RequestSplitAtEveryByteOffsetIsParsedTheSame)
{
    // \xc3\xa4 is the UTF-8 form of ä, so some offsets cut that character in two.
    const QByteArray request = "POST /some/target?with=query HTTP/1.1\r\nX-Long-Header-Name: a longer v\xc3\xa4lue\r\n"
                               "Content-Length: 11\r\n\r\nhello world";
    // The second message puts the most empty lines the server ignores before the request, so cuts
    // also land inside them.
    for (const QByteArray& message : {request, mostEmptyLines + request}) {
        // Offsets run from 1 to size - 1, so neither piece is empty.
        for (int offset = 1; offset < message.size(); ++offset) {
            HttpTestClient client(port());
            ASSERT_TRUE(client.waitConnected());
            client.send(message.left(offset));
            // Gives the server a turn to read the first piece before the rest is sent.
            QCoreApplication::processEvents();
            client.send(message.mid(offset));
            ASSERT_EQ(splitResponse(client.readResponse()).body, "hello world") << "split at " << offset;
            // Each new connection adds one exchange, so the latest one holds this cut's request.
            HttpRequest* parsed = exchanges.back().request;
            EXPECT_EQ(parsed->url().toString(), "/some/target?with=query") << "split at " << offset;
            EXPECT_EQ(parsed->header("x-long-header-name"), QString::fromUtf8("a longer v\xc3\xa4lue"))
                << "split at " << offset;
            // Only X-Long-Header-Name and Content-Length.
            EXPECT_EQ(parsed->headers().size(), 2) << "split at " << offset;
        }
    }
}

TEST_F(HttpConnectionTest, TwoRequestsInOneSegmentAreBothAnswered)
{
    HttpTestClient client(port());
    // Both requests go in one write, the second right behind the first.
    client.send(post("first") + post("second"));
    EXPECT_EQ(splitResponse(client.readResponse()).body, "first");
    EXPECT_EQ(splitResponse(client.readResponse()).body, "second");
    ASSERT_EQ(exchanges.size(), 2u);
    // Each request gets its own response object.
    EXPECT_NE(exchanges[0].response, exchanges[1].response);
    // The second message's start lets the first request go.
    EXPECT_TRUE(waitUntil([&] { return exchanges[0].request.isNull(); }));
    // Nothing follows the second request, so it is still alive.
    EXPECT_FALSE(exchanges[1].request.isNull());
}

TEST_F(HttpConnectionTest, KeptAliveRequestHasOnlyItsOwnHeaders)
{
    HttpTestClient client(port());
    client.send("GET / HTTP/1.1\r\nX-First: 1\r\n\r\n");
    EXPECT_FALSE(client.readResponse().isEmpty());
    client.send("GET / HTTP/1.1\r\nX-Second: 2\r\n\r\n");
    EXPECT_FALSE(client.readResponse().isEmpty());
    ASSERT_EQ(exchanges.size(), 2u);
    // The first request's X-First is not carried over, and names are stored in lower case.
    EXPECT_EQ(exchanges[1].request->headers(), HeaderHash({{"x-second", "2"}}));
}

// Ended responses go when the next request begins, so a long kept-alive
// connection does not pile them up.
TEST_F(HttpConnectionTest, KeptAliveConnectionKeepsAtMostTheLatestEndedResponse)
{
    HttpTestClient client(port());
    // Fifty requests one after another on one kept-alive connection, each answered before the next
    // goes.
    for (int i = 0; i < 50; ++i) {
        client.send(post(QByteArray::number(i)));
        ASSERT_EQ(splitResponse(client.readResponse()).body, QByteArray::number(i));
    }
    // liveResponses is the fixture's count of responses still alive.
    EXPECT_TRUE(waitUntil([&] { return liveResponses == 1; }));
}

// The second request waits for the first one's answer, which never comes:
// the client's leaving reaches the one response once.
TEST_F(HttpConnectionTest, PeerCloseReachesTheUnfinishedResponseOnce)
{
    LogCapture log;
    // With no handler no request is answered, so the first response stays open.
    onRequest = nullptr;
    {
        HttpTestClient client(port());
        // Two pipelined GETs; only the first is reported, as the exchange count below shows.
        client.send(http11Get + http11Get);
        ASSERT_TRUE(waitForRequests(1));
        // Resets the connection while the first response is still unwritten.
        client.resetConnection();
    }
    const QString closedWarning = "Warning: Socket connection was closed before response was written!";
    ASSERT_TRUE(waitUntil([&] { return log.messages().count(closedWarning) == 1; }));
    ASSERT_EQ(exchanges.size(), 1u);
    // Ending the response after the peer left must not log the warning a second time.
    exchanges[0].response->end();
    EXPECT_EQ(log.messages().count(closedWarning), 1);
}

TEST_F(HttpConnectionTest, ChunkedBodyArrivesDeChunked)
{
    std::vector<QByteArray> blocks;
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        // Gathers each data signal as one block.
        QObject::connect(request, &HttpRequest::data, [&](const QByteArray& block) { blocks.push_back(block); });
        answerWhenEnded(request, response);
    };
    HttpTestClient client(port());
    client.send(chunked({"Wiki", "pedia", " in chunks"}));
    EXPECT_EQ(splitResponse(client.readResponse()).body, "Wikipedia in chunks");
    // Each chunk is signalled as one block, without its size line.
    EXPECT_EQ(blocks, std::vector<QByteArray>({"Wiki", "pedia", " in chunks"}));
}

TEST_F(HttpConnectionTest, BodyThatIsNotStoredIsStillSignalledAndDropped)
{
    QByteArray signalled;
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        QObject::connect(request, &HttpRequest::data, [&](const QByteArray& block) { signalled += block; });
        auto* responder = new HttpResponder(response, request, response);
        QObject::connect(responder, &HttpResponder::requestCompleted, &answerWithBody);
    };
    HttpTestClient client(port());
    client.send(post("not kept"));
    // The empty answer shows the body was not kept, while the data signal still carried all of it.
    EXPECT_EQ(splitResponse(client.readResponse()).body, "");
    EXPECT_EQ(signalled, "not kept");
}

TEST_F(HttpConnectionTest, PeerClosingBeforeTheHeadersIsNeverReported)
{
    {
        HttpTestClient client(port());
        // Leaves with the head cut inside a field name, before any request could be reported.
        client.send("POST /rpc HTTP/1.1\r\nContent-Le");
        // Waits for the fixture's live-object count to reach one while this client is still open.
        ASSERT_TRUE(waitUntil([&] { return liveObjects() == 1; }));
    }
    {
        HttpTestClient client(port());
        client.send(http11Get);
        EXPECT_FALSE(client.readResponse().isEmpty());
        // After one full exchange, a second head cut inside the request line, then the client
        // leaves.
        client.send("GET / HT");
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(waitUntilAllDeleted());
    // Only the full GET was reported.
    EXPECT_EQ(exchanges.size(), 1u);
}

TEST_F(HttpConnectionTest, PeerClosingInTheBodyEndsTheRequestIncomplete)
{
    LogCapture log;
    QByteArray bodyAtEnd;
    bool completeAtEnd = true;
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        answerWhenEnded(request, response, [&](HttpRequest* ended, HttpResponse* answer) {
            bodyAtEnd = ended->body();
            completeAtEnd = ended->isComplete();
            answerWithBody(ended, answer);
        });
    };
    {
        HttpTestClient client(port());
        // Content-Length says 10, but only four body bytes come.
        client.send("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nhalf");
        ASSERT_TRUE(waitForRequests(1));
        // The four bytes are stored before the client leaves.
        ASSERT_TRUE(waitUntil([&] { return exchanges[0].request->body() == "half"; }));
    }
    // Leaving ends the request, which is reported as not complete, with the four bytes it got.
    EXPECT_TRUE(waitUntil([&] { return !completeAtEnd; }));
    EXPECT_EQ(bodyAtEnd, "half");
    EXPECT_TRUE(waitUntilAllDeleted());
}

// Each parameter is one malformed message.
class HttpMalformedRequestTest : public HttpServerFixture, public ::testing::WithParamInterface<QByteArray>
{
};

// A malformed request gets no answer; the connection stays open and drops
// whatever follows until the peer leaves.
TEST_P(HttpMalformedRequestTest, MalformedRequestIsIgnoredUntilThePeerCloses)
{
    LogCapture log;
    HttpTestClient malformed(port());
    // The valid GET right after the malformed bytes is expected to be dropped as well.
    malformed.send(GetParam());
    malformed.send(http11Get);
    // A second connection answered later shows that the first one's bytes were read.
    HttpTestClient witness(port());
    witness.send(http11Get);
    EXPECT_FALSE(witness.readResponse().isEmpty());
    QCoreApplication::processEvents();
    // Only the witness's request was reported.
    EXPECT_EQ(exchanges.size(), 1u);
    // The server keeps the malformed connection open.
    EXPECT_FALSE(malformed.isClosed());
    // Nothing is logged for the malformed bytes.
    EXPECT_TRUE(log.messages().isEmpty());
}

// Malformed in turn: a field name with a space, a bad method character, a bad version, a target
// with spaces, a non-numeric Content-Length, a NUL in the target (the explicit 19 keeps the bytes
// after it), a 10 MiB value with no end, a 9 KiB value, 100000 fields, 2000 empty fields, a head
// one byte past the bound, one empty line too many before a GET or alone, and 100000 CR LF pairs.
// mostEmptyLines holds two empty lines per repetition, so it has __maxLines lines when that number
// is even.
INSTANTIATE_TEST_SUITE_P(Requests, HttpMalformedRequestTest,
                         ::testing::Values("GET / HTTP/1.1\r\nBad Header Name\r\n\r\n", "G@T / HTTP/1.1\r\n\r\n",
                                           "GET / HTTP/x.1\r\n\r\n", "GET /a b c\r\n\r\n",
                                           "POST / HTTP/1.1\r\nContent-Length: nine\r\n\r\n",
                                           QByteArray("GET /\0 HTTP/1.1\r\n\r\n", 19),
                                           "GET / HTTP/1.1\r\nX-Long: " + QByteArray(10 * 1024 * 1024, 'x'),
                                           "GET / HTTP/1.1\r\nX-Long: " + QByteArray(9 * 1024, 'x') + "\r\n\r\n",
                                           "GET / HTTP/1.1\r\n" + QByteArray("X: 1\r\n").repeated(100000),
                                           // Names and values of less than the bound, line ends of more.
                                           "GET / HTTP/1.1\r\n" + QByteArray("ab:\r\n").repeated(2000) + "\r\n",
                                           getWithHeadOf(HttpConnection::__maxHeadBytes + 1),
                                           // One empty line more than the server ignores.
                                           mostEmptyLines + "\r\n" + http11Get, mostEmptyLines + "\n",
                                           QByteArray("\r\n").repeated(100000) + http11Get));

// The head is counted in the bytes that arrive, line ends included: one of
// exactly the bound, whole or in pieces, is answered. The empty lines that
// may come before its request line, on a new connection or after a request,
// do not count. One byte more is malformed (above), and so are more empty
// lines than the server ignores.
TEST_F(HttpConnectionTest, HeadOfExactlyTheBoundIsAnswered)
{
    // A head of exactly __maxHeadBytes, as checked on the next line.
    const QByteArray request = getWithHeadOf(HttpConnection::__maxHeadBytes);
    ASSERT_EQ(request.size(), HttpConnection::__maxHeadBytes);
    const struct
    {
        const char* name;
        QByteArray before;
        // The body answered to a request before, if any.
        QByteArray firstBody;
    } cases[] = {
        {"alone", "", {}},
        {"after CR LF", "\r\n", {}},
        {"after LF", "\n", {}},
        {"after the most empty lines", mostEmptyLines, {}},
        {"after a POST and CR LF", post("first") + "\r\n", "first"},
        {"after a POST and the most empty lines", post("first") + mostEmptyLines, "first"},
    };
    for (const auto& c : cases) {
        const QByteArray sent = c.before + request;
        // Sends each message whole, in 1000-byte pieces and in 7-byte pieces, letting the server
        // read after each piece.
        for (const int piece : {sent.size(), 1000, 7}) {
            HttpTestClient client(port());
            ASSERT_TRUE(client.waitConnected());
            for (int offset = 0; offset < sent.size(); offset += piece) {
                client.send(sent.mid(offset, piece));
                QCoreApplication::processEvents();
            }
            // {} leaves firstBody null, which marks the cases with no request before.
            if (!c.firstBody.isNull()) {
                EXPECT_EQ(splitResponse(client.readResponse()).body, c.firstBody) << c.name << ", pieces of " << piece;
            }
            ASSERT_TRUE(client.readResponse().startsWith("HTTP/1.1 200 OK\r\n")) << c.name << ", pieces of " << piece;
            // The repeated ab fields merge into one key with an empty value, so the head yields
            // only ab and x-pad.
            EXPECT_EQ(exchanges.back().request->header("ab"), "") << c.name << ", pieces of " << piece;
            EXPECT_EQ(exchanges.back().request->headers().size(), 2) << c.name << ", pieces of " << piece;
        }
    }
}

TEST_F(HttpConnectionTest, ClosedListenerLeavesOpenConnectionsWorking)
{
    HttpTestClient client(port());
    ASSERT_TRUE(client.waitConnected());
    QCoreApplication::processEvents();
    // Only the listening socket closes; the client connected before that.
    server.close();
    client.send(post("still here"));
    EXPECT_EQ(splitResponse(client.readResponse()).body, "still here");
}

TEST_F(HttpConnectionTest, ListenOnAPortInUseFails)
{
    HttpServer second;
    // The fixture's server holds the port, so a second listen fails and its port reads 0.
    EXPECT_FALSE(second.listen(QHostAddress::LocalHost, port()));
    EXPECT_EQ(second.serverPort(), 0);
}

TEST_F(HttpConnectionTest, BodyOfExactlyTheBoundIsAccepted)
{
    // A body of exactly __maxRequestBodySize bytes is echoed whole.
    const QByteArray body(HttpConnection::__maxRequestBodySize, 'x');
    HttpTestClient client(port());
    client.send(post(body));
    EXPECT_EQ(splitResponse(client.readResponse()).body.size(), body.size());
}

TEST_F(HttpConnectionTest, DeclaredOversizedBodyIsRefusedBeforeTheUserHearsOfIt)
{
    HttpTestClient client(port());
    // Declares a body one byte past the bound, then sends only four bytes.
    client.send("POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(HttpConnection::__maxRequestBodySize + 1) +
                "\r\n\r\nsome");
    const ResponseParts answer = splitResponse(client.readUntilClosed());
    ASSERT_EQ(answer.headLines.size(), 4);
    EXPECT_EQ(answer.headLines[0], "HTTP/1.1 413 Request Entity Too Large");
    // The two field lines come in no fixed order, so they are sorted before comparing.
    QStringList headers = answer.headLines.mid(1, 2);
    headers.sort();
    EXPECT_EQ(headers, QStringList({"Connection: close", "Content-Length: 0"}));
    EXPECT_TRUE(answer.body.isEmpty());
    // The handler never saw the request.
    EXPECT_TRUE(exchanges.empty());
}

TEST_F(HttpConnectionTest, ChunkedBodyGrowingPastTheBoundIsRefusedAndNotKept)
{
    LogCapture log;
    QByteArray bodyAtEnd = "unset";
    // Records the body at the end and ends the answer.
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        answerWhenEnded(request, response, [&](HttpRequest* ended, HttpResponse* answer) {
            bodyAtEnd = ended->body();
            answer->end();
        });
    };
    QByteArray message = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk(64 * 1024, 'x');
    // Adds 64 KiB chunks while the running count is at most the bound, so the body ends up to one
    // chunk past it; no closing zero chunk is sent.
    for (qint64 sent = 0; sent <= HttpConnection::__maxRequestBodySize; sent += chunk.size())
        message += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    HttpTestClient client(port());
    client.send(message);
    EXPECT_TRUE(client.readUntilClosed().startsWith("HTTP/1.1 413 Request Entity Too Large\r\n"));
    // The request is still ended for the handler after the refusal.
    ASSERT_TRUE(waitUntil([&] { return bodyAtEnd != "unset"; }));
    // Nothing that had been received is kept.
    EXPECT_TRUE(bodyAtEnd.isEmpty());
}

TEST_F(HttpConnectionTest, ThousandConnectionsComeAndGoWithoutLeftovers)
{
    // Even rounds only connect and leave; odd ones send one request with Connection: close and
    // read its answer.
    for (int i = 0; i < 1000; ++i) {
        HttpTestClient client(port());
        if (i % 2 == 0) {
            ASSERT_TRUE(client.waitConnected());
            continue;
        }
        client.send("POST / HTTP/1.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi");
        ASSERT_EQ(splitResponse(client.readResponse()).body, "hi") << "connection " << i;
    }
    // No connection objects are left after the thousand rounds.
    EXPECT_TRUE(waitUntilAllDeleted());
    HttpTestClient last(port());
    // The server still answers afterwards.
    last.send(post("still answering"));
    EXPECT_EQ(splitResponse(last.readResponse()).body, "still answering");
}
