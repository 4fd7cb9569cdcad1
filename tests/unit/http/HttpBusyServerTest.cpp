// A server held elsewhere, as the daemon's main thread is by the gripper
// service's goto and position waits, which block it without processing
// events (up to 1 s each): its clients are not blamed for the time.
#include "HttpServerFixture.h"
#include "HttpTestClient.h"
#include "RawClient.h"
#include "WaitUntil.h"

#include "http/HttpConnection.h"

#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

using namespace HttpCommunication;

namespace {

class HttpBusyServerTest : public HttpServerFixture
{
};

} // namespace

// Forty clients each send one whole request; each handler holds the thread,
// so that together they hold it a quarter longer than the request time-out:
// every request is carried out, and every one answered.
TEST_F(HttpBusyServerTest, EveryRequestThatArrivedWholeIsAnsweredThoughTheServerWasHeldBeyondTheTimeOut)
{
    constexpr int clientCount = 40;
    constexpr int holdMs = HttpConnection::__requestTimeoutMs * 5 / 4 / clientCount;
    int carriedOut = 0;
    recordExchanges = false;
    onRequest = [&](HttpRequest* request, HttpResponse* response) {
        answerWhenEnded(request, response, [&](HttpRequest* ended, HttpResponse* answer) {
            QThread::msleep(holdMs);
            ++carriedOut;
            answerWithBody(ended, answer);
        });
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(waitUntil([&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->isConnected(); }); }));
    for (int i = 0; i < clientCount; ++i)
        clients[i]->send(post(QByteArray::number(i)));
    const auto answered = [&](int i) {
        return clients[i]->isClosedByServer() || splitResponse(clients[i]->received).body == QByteArray::number(i);
    };
    EXPECT_TRUE(waitUntil([&] {
        for (int i = 0; i < clientCount; ++i) {
            if (!answered(i))
                return false;
        }
        return true;
    }, 3 * HttpConnection::__requestTimeoutMs));
    EXPECT_EQ(carriedOut, clientCount);
    for (int i = 0; i < clientCount; ++i)
        EXPECT_EQ(splitResponse(clients[i]->received).body, QByteArray::number(i)) << i;
}
