/*
 * Tests HttpResponse as a client sees it: the order and content of head lines, when the connection
 * is kept alive or closed, the reason phrase of each status, and the warnings logged for calls
 * made out of order or after the peer left. Every test sets the fixture's onRequest handler, sends
 * raw bytes through HttpTestClient, and splits the reply with splitResponse into head lines and
 * body. answerWith builds the most common handler, and the parameter tables drive the connection
 * and status-line cases. LogCapture collects the warnings, which some tests compare as an exact
 * ordered list.
 */
#include "HttpServerFixture.h"
#include "HttpTestClient.h"
#include "LogCapture.h"
#include "WaitUntil.h"

#include "http/HttpResponse.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace HttpCommunication;

namespace {

// An HTTP/1.0 request with no Connection header, which the tests below expect to be closed after
// one answer unless the handler sets keep-alive.
const QByteArray http10Get = "GET / HTTP/1.0\r\n\r\n";

using Headers = QList<QPair<QString, QString>>;

// Sets the headers and answers with the status and no body.
HttpServerFixture::Handler answerWith(const Headers& headers, HttpStatus::Code status)
{
    // Headers and status are captured by value, so the handler stays valid after the initializer
    // list passed in is gone.
    return [headers, status](HttpRequest*, HttpResponse* response) {
        for (const auto& header : headers)
            response->setHeader(header.first, header.second);
        response->writeHead(status);
        response->end();
    };
}

} // namespace

class HttpResponseTest : public HttpServerFixture
{
};

// With a Connection header set by the handler, the server adds no Connection line of its own: five
// head lines are status, the three set headers and Date.
TEST_F(HttpResponseTest, XmlRpcStyleAnswerHasTheSetHeadersThenDateAndClosesTheConnection)
{
    const QByteArray body = "<?xml version=\"1.0\"?><methodResponse/>";
    onRequest = [&](HttpRequest*, HttpResponse* response) {
        response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
        response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
        response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/xml"));
        response->writeHead(HttpStatus::Ok);
        response->write(body);
        response->end();
    };
    HttpTestClient client(port());
    client.send("POST /RPC2 HTTP/1.1\r\nContent-Length: 0\r\n\r\n");

    // Read until closed rather than one response, since Connection: close must end the connection
    // after the body.
    const ResponseParts answer = splitResponse(client.readUntilClosed());
    ASSERT_EQ(answer.headLines.size(), 5);
    EXPECT_EQ(answer.headLines[0], "HTTP/1.1 200 OK");
    // The three set headers are sorted before comparing, so the test does not fix the order in
    // which setHeader keeps them, only that they precede Date.
    QStringList setHeaders = answer.headLines.mid(1, 3);
    setHeaders.sort();
    EXPECT_EQ(setHeaders,
              QStringList(
                  {"Connection: close", "Content-Length: " + QString::number(body.size()), "Content-Type: text/xml"}));
    EXPECT_TRUE(isDateLine(answer.headLines[4])) << answer.headLines[4].toStdString();
    EXPECT_EQ(answer.body, body);
}

// The 404 of a body that is no method call: status, Content-Length 0, the
// automatic Connection line and the Date line.
void expectNotFoundHead(const QByteArray& response, const QString& connectionLine)
{
    const ResponseParts answer = splitResponse(response);
    // Four lines: status, the handler's Content-Length, the Connection line the server adds and
    // Date, always last.
    ASSERT_EQ(answer.headLines.size(), 4);
    EXPECT_EQ(answer.headLines.mid(0, 3), QStringList({"HTTP/1.1 404 Not Found", "Content-Length: 0", connectionLine}));
    EXPECT_TRUE(isDateLine(answer.headLines[3])) << answer.headLines[3].toStdString();
    EXPECT_TRUE(answer.body.isEmpty());
}

TEST_F(HttpResponseTest, NotFoundOnHttp11IsKeptAlive)
{
    onRequest = answerWith({{"Content-Length", "0"}}, HttpStatus::NotFound);
    HttpTestClient client(port());
    client.send(http11Get);
    // HTTP/1.1 with a Content-Length stays open; a second request on the same client shows the
    // connection was reused.
    expectNotFoundHead(client.readResponse(), "Connection: keep-alive");
    client.send(http11Get);
    EXPECT_FALSE(client.readResponse().isEmpty());
    EXPECT_FALSE(client.isClosed());
}

TEST_F(HttpResponseTest, NotFoundOnHttp10IsClosed)
{
    onRequest = answerWith({{"Content-Length", "0"}}, HttpStatus::NotFound);
    HttpTestClient client(port());
    client.send(http10Get);
    // The same answer to HTTP/1.0 gets Connection: close and the server ends the connection.
    expectNotFoundHead(client.readUntilClosed(), "Connection: close");
    EXPECT_TRUE(client.isClosed());
}

// One row of the connection table; name becomes the test's name.
struct ConnectionCase
{
    const char* name;
    QByteArray request;
    Headers headers;
    // The lines after the status line and before the Date line.
    QStringList expectedLines;
    bool closed;
};

class HttpResponseConnectionTest : public HttpServerFixture, public ::testing::WithParamInterface<ConnectionCase>
{
};

TEST_P(HttpResponseConnectionTest, HeadersAndCloseFollowTheRequestAndTheSetHeaders)
{
    const ConnectionCase& row = GetParam();
    onRequest = answerWith(row.headers, HttpStatus::Ok);
    HttpTestClient client(port());
    client.send(row.request);
    const ResponseParts answer = splitResponse(client.readResponse());
    ASSERT_GE(answer.headLines.size(), 2);
    // Compares only the lines right after the status line. A row with an empty expectedLines takes
    // no lines here, so it is checked only by the Date count and by whether the connection closes.
    EXPECT_EQ(answer.headLines.mid(1, row.expectedLines.size()), row.expectedLines);
    // Matched case-insensitively; exactly one Date line proves a handler's Date replaces the
    // automatic one instead of adding to it.
    const QStringList dateLines =
        answer.headLines.filter(QRegularExpression("^date:", QRegularExpression::CaseInsensitiveOption));
    EXPECT_EQ(dateLines.size(), 1);
    // Closing rows wait for the server to end the connection; the others must answer a second
    // request on it.
    if (row.closed) {
        EXPECT_TRUE(client.waitClosed());
    } else {
        client.send(http11Get);
        EXPECT_FALSE(client.readResponse().isEmpty());
    }
}

// No Content-Length on HTTP/1.1 makes the server add Connection: close and close; a keep-alive set
// by the handler without a length still closes though the line says keep-alive; chunked keeps
// alive with an added Connection line after Transfer-Encoding; a handler's Connection value is
// honoured in any letter case, with no automatic line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpResponseConnectionTest,
    ::testing::Values(
        ConnectionCase{"NoLengthClosesHttp11", http11Get, {}, {"Connection: close"}, true},
        ConnectionCase{
            "UserKeepAliveAnyCase", http11Get, {{"connection", "Keep-Alive"}, {"Content-Length", "0"}}, {}, false},
        ConnectionCase{
            "UserKeepAliveOnHttp10", http10Get, {{"Connection", "keep-alive"}, {"Content-Length", "0"}}, {}, false},
        ConnectionCase{"UserKeepAliveWithoutLengthCloses",
                       http11Get,
                       {{"Connection", "keep-alive"}},
                       {"Connection: keep-alive"},
                       true},
        ConnectionCase{"UserCloseAnyCase", http11Get, {{"Connection", "CLOSE"}, {"Content-Length", "0"}}, {}, true},
        ConnectionCase{"ChunkedKeepsAlive",
                       http11Get,
                       {{"Transfer-Encoding", "chunked"}},
                       {"Transfer-Encoding: chunked", "Connection: keep-alive"},
                       false},
        ConnectionCase{
            "UserDateReplacesTheAutomaticOne", http11Get, {{"Date", "yesterday"}, {"Content-Length", "0"}}, {}, false}),
    [](const ::testing::TestParamInfo<ConnectionCase>& info) { return std::string(info.param.name); });

struct StatusCase
{
    int code;
    QString phrase;
};

class HttpStatusLineTest : public HttpServerFixture, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(HttpStatusLineTest, StatusLineCarriesTheReasonPhrase)
{
    // The int is cast to a Code, so 299 is sent though the test expects no phrase for it.
    onRequest = answerWith({{"Content-Length", "0"}}, static_cast<HttpStatus::Code>(GetParam().code));
    HttpTestClient client(port());
    client.send(http11Get);
    const QByteArray expected = QString("HTTP/1.1 %1 %2\r\n").arg(GetParam().code).arg(GetParam().phrase).toLatin1();
    EXPECT_TRUE(client.readResponse().startsWith(expected)) << expected.toStdString();
    // codeToString is checked directly as well as through the status line.
    EXPECT_EQ(HttpStatus::codeToString(static_cast<HttpStatus::Code>(GetParam().code)), GetParam().phrase);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, HttpStatusLineTest,
    ::testing::Values(StatusCase{200, "OK"}, StatusCase{299, ""}, StatusCase{408, "Request Time-out"},
                      StatusCase{413, "Request Entity Too Large"}, StatusCase{418, "I\"m a teapot"},
                      StatusCase{505, "HTTP Version not supported"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::to_string(info.param.code); });

// The first writeHead wins and end("ok") sends the body, matching the Content-Length of 2; write
// before writeHead, a second writeHead, and every call after end only log, in this exact order.
TEST_F(HttpResponseTest, CallsOutOfOrderOnlyWarn)
{
    LogCapture log;
    onRequest = [](HttpRequest*, HttpResponse* response) {
        response->write("dropped");
        response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("2"));
        response->writeHead(HttpStatus::Ok);
        response->writeHead(HttpStatus::NotFound);
        response->end("ok");
        // After end(), setHeader warns that the response has finished, while writeHead and write
        // warn that the connection has closed, though this HTTP/1.1 connection is kept alive.
        response->setHeader(QStringLiteral("X-Late"), QStringLiteral("1"));
        response->writeHead(HttpStatus::Ok);
        response->write("late");
    };
    HttpTestClient client(port());
    client.send(http11Get);
    const ResponseParts answer = splitResponse(client.readResponse());
    EXPECT_EQ(answer.headLines.value(0), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.body, "ok");
    EXPECT_EQ(log.messages(),
              QStringList({"Warning: HttpResponse::write() You must call writeHead() before writing body data.",
                           "Warning: HttpResponse::writeHead() Already called once for this response.",
                           "Warning: HttpResponse::setHeader() Cannot set headers after response has finished.",
                           "Warning: HttpResponse::writeHead() Cannot write headers after connection has closed.",
                           "Warning: HttpResponse::write() Cannot write body after connection has closed."}));
}

TEST_F(HttpResponseTest, EndWithDataBeforeWriteHeadDropsTheDataAndFinishes)
{
    LogCapture log;
    onRequest = [](HttpRequest*, HttpResponse* response) {
        // The spy is read right after end(), so done must be emitted inside end() even though the
        // data was dropped.
        QSignalSpy done(response, &HttpResponse::done);
        response->end("dropped");
        EXPECT_EQ(done.count(), 1);
    };
    HttpTestClient client(port());
    client.send(http11Get);
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(log.messages(),
              QStringList({"Warning: HttpResponse::write() You must call writeHead() before writing body data."}));
    // No response reaches the client, so it closes its side itself.
    client.close();
}

TEST_F(HttpResponseTest, EndAfterThePeerLeftWarnsAndDeletesTheResponse)
{
    LogCapture log;
    onRequest = nullptr;
    {
        HttpTestClient client(port());
        client.send(http11Get);
        ASSERT_TRUE(waitForRequests(1));
        // The client resets while the response is held unanswered, since onRequest is null.
        client.resetConnection();
    }
    HttpResponse* response = exchanges[0].response;
    ASSERT_TRUE(
        waitUntil([&] { return log.contains("Warning: Socket connection was closed before response was written!"); }));
    // The response outlives its vanished peer until the handler side calls end().
    EXPECT_EQ(liveObjects(), 1);
    response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
    response->writeHead(HttpStatus::Ok);
    response->end();
    // end() on a closed connection warns and still lets the response be deleted.
    EXPECT_TRUE(log.contains("Warning: HttpResponse::end() Cannot write end after connection has closed."));
    EXPECT_TRUE(waitUntilAllDeleted());
}

// A user that pushes every byte out before end() leaves nothing queued, so
// the socket closes at once on end().
TEST_F(HttpResponseTest, CloseRightAfterAFlushedEndStillDeletesTheResponseWithoutWarning)
{
    LogCapture log;
    onRequest = [](HttpRequest*, HttpResponse* response) {
        response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
        response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
        response->writeHead(HttpStatus::Ok);
        // flush and waitForBytesWritten push the head out before end(), leaving nothing queued
        // when end closes the socket.
        response->flush();
        response->waitForBytesWritten();
        response->end();
    };
    HttpTestClient client(port());
    client.send(http11Get);
    EXPECT_TRUE(client.readUntilClosed().startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(waitUntilAllDeleted());
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST_F(HttpResponseTest, RequestPipelinedBehindAnImmediateCloseIsDropped)
{
    onRequest = [](HttpRequest* request, HttpResponse* response) {
        answerWhenEnded(request, response, [](HttpRequest*, HttpResponse* answer) {
            answer->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
            answer->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
            answer->writeHead(HttpStatus::Ok);
            // The flush before end() sends the answer before the close; the second request sent in
            // the same write is never reported, so exchanges stays at one.
            answer->flush();
            answer->end();
        });
    };
    HttpTestClient client(port());
    client.send(http11Get + http11Get);
    EXPECT_EQ(client.readUntilClosed().count("HTTP/1.1 200 OK"), 1);
    EXPECT_EQ(exchanges.size(), 1u);
}

TEST_F(HttpResponseTest, AllBytesWrittenIsRelayedOnceTheAnswerIsOut)
{
    QSignalSpy* written = nullptr;
    onRequest = [&](HttpRequest*, HttpResponse* response) {
        // The spy is made inside the handler because the response exists only from there on; it is
        // deleted at the end of the test.
        written = new QSignalSpy(response, &HttpResponse::allBytesWritten);
        response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("3"));
        response->writeHead(HttpStatus::Ok);
        response->end("abc");
    };
    HttpTestClient client(port());
    client.send(http11Get);
    EXPECT_FALSE(client.readResponse().isEmpty());
    ASSERT_NE(written, nullptr);
    // allBytesWritten is relayed exactly once, after the answer has left, which may be after the
    // client already read it.
    EXPECT_TRUE(waitUntil([&] { return written->count() == 1; }));
    delete written;
}
