#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QHostAddress>
#include <QObject>

class QTcpServer;

namespace HttpCommunication {

// Accepts TCP connections and reports every request on them, with the
// response through which it is to be answered.
class HttpServer : public QObject
{
    Q_OBJECT

public:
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

private:
    QTcpServer* tcpServer = nullptr;
};

} // namespace HttpCommunication
