#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <memory>

class QTcpServer;

namespace HttpCommunication {

class HttpBodyBudget;

// Accepts TCP connections and reports every request on them, with the
// response through which it is to be answered.
//
// Memory stays bounded whatever clients send: at most __maxConnections are
// open at once (further clients wait in the listen backlog), each holds a few
// buffers of 64 KiB at most besides its one request at a time, and the bodies
// that requests store take at most __maxStoredBodyBytes together; a request
// whose body does not fit waits, its client held back by TCP.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    // Connections waiting to be accepted; the system may allow fewer (net.core.somaxconn).
    static constexpr int __listenBacklog = 4096;
    static constexpr int __maxConnections = 2048;
    static constexpr qint64 __maxStoredBodyBytes = 64 * 1024 * 1024;
    // The pause before accepting again after accepting failed, for example
    // for lack of file descriptors.
    static constexpr int __acceptRetryMs = 100;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    // Stops accepting; connections already open keep working.
    void close();
    // The port listened on, 0 when not listening.
    quint16 serverPort() const;

signals:
    void log(QString str);
    // Emitted when the headers of a request are complete, before its body is parsed.
    void newRequest(HttpRequest* request, HttpResponse* response);

private slots:
    void newConnectionSlot();
    void onAcceptError();
    void resumeAcceptingIfThereIsRoom();

private:
    QTcpServer* tcpServer = nullptr;
    QSet<QObject*> openConnections;
    std::shared_ptr<HttpBodyBudget> bodyBudget;
};

} // namespace HttpCommunication
