/*
 * Sets up a server on the loopback address whose newRequest signal records each exchange, counts
 * each response until it is destroyed, and then hands the pair to whatever onRequest holds at that
 * moment. TearDown waits until those responses and the server's child connections are all gone.
 * The static answer helpers form the default handler: store the body, wait for the request to end,
 * then echo it.
 */
#include "HttpServerFixture.h"

#include "WaitUntil.h"
#include "http/HttpConnection.h"
#include "http/HttpResponder.h"

using namespace HttpCommunication;

void HttpServerFixture::SetUp()
{
    // The default handler is set before listening, and the signal lambda reads onRequest at call
    // time, so a test may replace or clear it after SetUp.
    onRequest = [](HttpRequest* request, HttpResponse* response) { answerWhenEnded(request, response); };
    // Port 0 lets the system choose a free port, which port() reads back.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &HttpServer::newRequest, [this](HttpRequest* request, HttpResponse* response) {
        if (recordExchanges)
            exchanges.push_back({request, response});
        // The count rises here and falls only on the response's destroyed signal, so liveObjects
        // reaches zero only after every response has been deleted.
        ++liveResponses;
        QObject::connect(response, &QObject::destroyed, [this] { --liveResponses; });
        if (onRequest)
            onRequest(request, response);
    });
}

void HttpServerFixture::TearDown()
{
    EXPECT_TRUE(waitUntilAllDeleted()) << liveObjects() << " objects left";
}

bool HttpServerFixture::waitForRequests(size_t count, int timeoutMs)
{
    return waitUntil([&] { return exchanges.size() >= count; }, timeoutMs);
}

int HttpServerFixture::liveObjects() const
{
    // Connections are counted as QObject children of the server, so one disappears from the count
    // only once it is deleted.
    return liveResponses + server.findChildren<HttpConnection*>().size();
}

bool HttpServerFixture::waitUntilAllDeleted()
{
    return waitUntil([this] { return liveObjects() == 0; });
}

void HttpServerFixture::answerWithBody(HttpRequest* request, HttpResponse* response)
{
    // An incomplete request is ended here without any status or body being set.
    if (!request->isComplete()) {
        response->end();
        return;
    }
    response->setHeader(QStringLiteral("Content-Length"), QString::number(request->body().size()));
    response->writeHead(HttpStatus::Ok);
    response->end(request->body());
}

void HttpServerFixture::answerWhenEnded(HttpRequest* request, HttpResponse* response, const Handler& answer)
{
    request->storeBody();
    // The responder is parented to the response, so it is deleted together with it.
    auto* responder = new HttpResponder(response, request, response);
    QObject::connect(responder, &HttpResponder::requestCompleted, answer);
}
