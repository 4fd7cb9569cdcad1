#pragma once

#include "http/HttpServer.h"

#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// A server on 127.0.0.1 at a port the system picks, recording every request
// it reports. Unless a test sets its own handler, each request's body is
// stored and, once the request has ended, answered with 200 and the body.
// Each test ends with a check that every connection, request and response
// has been deleted.
class HttpServerFixture : public ::testing::Test
{
public:
    using Handler = std::function<void(HttpCommunication::HttpRequest*, HttpCommunication::HttpResponse*)>;

    struct Exchange
    {
        QPointer<HttpCommunication::HttpRequest> request;
        QPointer<HttpCommunication::HttpResponse> response;
    };

protected:
    void SetUp() override;
    void TearDown() override;

    quint16 port() const { return server.serverPort(); }
    // Waits until the server has reported this many requests in all.
    bool waitForRequests(size_t count, int timeoutMs = 5000);
    // Responses still alive, and connections that have none yet.
    int liveObjects() const;
    bool waitUntilAllDeleted();

    // Echoes a complete request's body with 200; ends an incomplete one.
    static void answerWithBody(HttpCommunication::HttpRequest* request, HttpCommunication::HttpResponse* response);
    // Stores the body and calls answer once the request has ended.
    static void answerWhenEnded(HttpCommunication::HttpRequest* request, HttpCommunication::HttpResponse* response,
                                const Handler& answer = answerWithBody);

    HttpCommunication::HttpServer server;
    Handler onRequest;
    // Every request reported, unless a test turns the record off.
    bool recordExchanges = true;
    std::vector<Exchange> exchanges;
    int liveResponses = 0;
};
