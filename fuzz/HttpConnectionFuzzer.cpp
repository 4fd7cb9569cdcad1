// Drives HTTP connections the way the server does, from arbitrary input: the
// bytes a client sends, split at points the input chooses, and between the
// pieces the events of a server's life: the network sending what was
// written, held responses being answered, the request time-out, the client
// leaving. Two connections share one body budget, so that one may wait for
// the other. The sockets are stand-ins fed by the fuzzer; everything above
// them is the real connection, request, response and responder.
#include "http/HttpBodyBudget.h"
#include "http/HttpConnection.h"
#include "http/HttpResponder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

using namespace HttpCommunication;

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// A connected socket without a network: reads return what the fuzzer fed,
// writes are kept as unsent until the fuzzer lets the network send them.
class FedSocket : public QTcpSocket
{
public:
    FedSocket()
    {
        setOpenMode(QIODevice::ReadWrite);
        setSocketState(QAbstractSocket::ConnectedState);
    }

    void feed(const QByteArray& bytes)
    {
        if (state() != QAbstractSocket::ConnectedState)
            return;
        incoming += bytes;
        emit readyRead();
    }

    void sendWritten()
    {
        const qint64 sent = unsent;
        unsent = 0;
        if (sent > 0)
            emit bytesWritten(sent);
    }

    qint64 bytesAvailable() const override { return incoming.size() + QTcpSocket::bytesAvailable(); }
    qint64 bytesToWrite() const override { return unsent; }

    void disconnectFromHost() override
    {
        if (state() == QAbstractSocket::UnconnectedState)
            return;
        setSocketState(QAbstractSocket::UnconnectedState);
        emit disconnected();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const int count = static_cast<int>(qMin<qint64>(maxSize, incoming.size()));
        memcpy(data, incoming.constData(), static_cast<size_t>(count));
        incoming.remove(0, count);
        return count;
    }

    qint64 writeData(const char*, qint64 size) override
    {
        unsent += size;
        return size;
    }

private:
    QByteArray incoming;
    qint64 unsent = 0;
};

enum class Answer { AtOnce, AtOnceAndClose, WhenTold, Never, kMaxValue = Never };

// The socket goes with its connection.
struct Client
{
    QPointer<FedSocket> socket = new FedSocket;
    QPointer<HttpConnection> connection;
};

class Harness
{
public:
    explicit Harness(FuzzedDataProvider& input) : answer(input.ConsumeEnum<Answer>()), storeBodies(input.ConsumeBool())
    {
        for (Client& client : clients) {
            client.connection = new HttpConnection(client.socket, nullptr, budget);
            QObject::connect(client.connection, &HttpConnection::newRequest,
                             [this](HttpRequest* request, HttpResponse* response) { onRequest(request, response); });
        }
    }

    void step(FuzzedDataProvider& input)
    {
        Client& client = clients[input.ConsumeBool() ? 1 : 0];
        const int action = input.ConsumeIntegralInRange(0, 6);
        if (!client.socket)
            return;
        switch (action) {
        case 0:
            client.socket->sendWritten();
            break;
        case 1:
            answerHeld();
            break;
        case 2:
            if (client.connection)
                QMetaObject::invokeMethod(client.connection, "onRequestTimeout");
            break;
        case 3:
            client.socket->disconnectFromHost();
            break;
        default:
            client.socket->feed(QByteArray::fromStdString(input.ConsumeRandomLengthString(4096)));
            break;
        }
        processEvents();
    }

    // The clients leave and every held response is answered: then nothing
    // of the connections may be left.
    void finish()
    {
        for (Client& client : clients) {
            if (client.socket)
                client.socket->disconnectFromHost();
        }
        answerHeld();
        processEvents();
        for (const Client& client : clients) {
            if (client.connection)
                abort();
        }
    }

private:
    void onRequest(HttpRequest* request, HttpResponse* response)
    {
        if (storeBodies)
            request->storeBody();
        auto* responder = new HttpResponder(response, request, response);
        QObject::connect(responder, &HttpResponder::requestCompleted, [this](HttpRequest* ended, HttpResponse* to) {
            if (answer == Answer::AtOnce || answer == Answer::AtOnceAndClose)
                respond(to, ended->body(), answer == Answer::AtOnceAndClose);
            else
                held.push_back(to);
        });
    }

    static void respond(HttpResponse* response, const QByteArray& body, bool close)
    {
        response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
        if (close)
            response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
        response->writeHead(HttpStatus::Ok);
        response->write(body);
        response->flush();
        response->end();
    }

    void answerHeld()
    {
        std::vector<QPointer<HttpResponse>> answering;
        answering.swap(held);
        for (const QPointer<HttpResponse>& response : answering) {
            if (response)
                respond(response, QByteArrayLiteral("later"), false);
        }
    }

    // Queued calls and deferred deletions; the stand-in sockets have nothing
    // for the event loop to poll, and no timer is waited for.
    static void processEvents()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const Answer answer;
    const bool storeBodies;
    std::shared_ptr<HttpBodyBudget> budget = std::make_shared<HttpBodyBudget>(HttpConnection::__maxRequestBodySize);
    Client clients[2];
    std::vector<QPointer<HttpResponse>> held;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QCoreApplication* application = [] {
        qInstallMessageHandler(ignoreMessages);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    (void)application;
    FuzzedDataProvider input(data, size);
    Harness harness(input);
    while (input.remaining_bytes() > 0)
        harness.step(input);
    harness.finish();
    return 0;
}
