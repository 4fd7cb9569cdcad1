// A small server on the HTTP library that answers every request with 200,
// naming the request's method and path and echoing its body:
//
//     http_example_server [port]      (default 0: the system picks one)
//
// It listens on 127.0.0.1 and prints "Listening on 127.0.0.1:<port>" once it
// is ready. A request that asks for "Connection: close" gets it.
#include "http/HttpRequest.h"
#include "http/HttpResponder.h"
#include "http/HttpResponse.h"
#include "http/HttpServer.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace HttpCommunication;

namespace {

void answer(HttpRequest* request, HttpResponse* response)
{
    if (!request->isComplete()) {
        response->end();
        return;
    }
    const QByteArray body = request->methodString().toLatin1() + ' ' + request->path().toUtf8() + '\n' +
                            request->body();
    response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
    response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    if (request->header(QStringLiteral("Connection")).compare(QLatin1String("close"), Qt::CaseInsensitive) == 0)
        response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    response->writeHead(HttpStatus::Ok);
    response->end(body);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const quint16 port = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUShort() : 0;
    HttpServer server;
    if (!server.listen(QHostAddress::LocalHost, port)) {
        qCritical("Cannot listen on 127.0.0.1:%u", port);
        return 1;
    }
    QObject::connect(&server, &HttpServer::newRequest, [&server](HttpRequest* request, HttpResponse* response) {
        request->storeBody();
        auto* responder = new HttpResponder(&server, request, response);
        QObject::connect(responder, &HttpResponder::requestCompleted, &answer);
    });
    QTextStream(stdout) << "Listening on 127.0.0.1:" << server.serverPort() << Qt::endl;
    return application.exec();
}
