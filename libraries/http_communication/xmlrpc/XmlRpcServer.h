#pragma once

#include "http/HttpServer.h"
#include "xmlrpc/XmlRpcMethodSet.h"

#include <QByteArray>
#include <QObject>

namespace HttpCommunication {

class XmlRpcRequest;
class XmlRpcResponse;

// The XML-RPC endpoint: reads every HTTP request body as a method call, runs
// the first method of that name whose validator accepts the parameters and
// answers with its response. Unknown names, rejected parameters and
// exceptions become faults 2, 3 and 1; a body that is no method call gets
// 404. A method may wait in a nested event loop, during which further calls
// are served, so everything a call needs lives on its own stack frame.
class XmlRpcServer : public QObject
{
public:
    explicit XmlRpcServer(int port);
    ~XmlRpcServer() override;

    // Listens on every IPv4 interface at the port; false when it cannot.
    bool start();
    // Stops accepting; open connections are served to their end.
    void stop();
    // The port listened on, 0 when not listening.
    quint16 serverPort() const;

    // Where the methods are registered, before the server starts.
    XmlRpcMethodSet& methods() { return methodSet; }

    // The answer to a call, a new response owned by the caller: the first
    // method of its name that accepts it, or a fault.
    XmlRpcResponse* executeXmlRpcMethod(const XmlRpcRequest* request, const XmlRpcMethodSet& methods) const;

private:
    void handle(HttpRequest* request, HttpResponse* response);
    void handleCompleteRequest(HttpRequest* request, HttpResponse* response) const;
    XmlRpcResponse* processUnknownXmlRpcRequest(const XmlRpcRequest* request) const;
    // 200 with the bytes, or 404 without body when there are none.
    void writeXmlRpcResponse(HttpResponse* response, const QByteArray& bytes) const;

    int port;
    HttpServer httpServer;
    XmlRpcMethodSet methodSet;
};

} // namespace HttpCommunication
