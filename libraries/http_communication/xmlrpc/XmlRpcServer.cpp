/*
 * Serves XML-RPC over an embedded HTTP server. Each new HTTP request gets an HttpResponder, and
 * once the body has arrived handleCompleteRequest parses it as a method call. executeXmlRpcMethod
 * then runs the first method of that name whose validator accepts the call, and
 * writeXmlRpcResponse sends the serialised answer. A body that does not parse leaves the bytes
 * empty, which gives a 404. Per-call state lives on the stack of handleCompleteRequest, because a
 * method may re-enter the event loop.
 */
#include "xmlrpc/XmlRpcServer.h"

#include "http/HttpResponder.h"
#include "logging/LogText.h"
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcResponseFault.h"

#include <QDebug>
#include <QPointer>
#include <exception>
#include <memory>

namespace HttpCommunication {

namespace {

// The body up to its first NUL byte, as UTF-8 text.
QString bodyText(const QByteArray& body)
{
    // Text after a NUL byte is dropped; for example, a body of a, NUL, b reads as a.
    const int nul = body.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? body : body.left(nul));
}

} // namespace

XmlRpcServer::XmlRpcServer(int port) : port(port), methodSet(QStringLiteral("XmlRpcMethodSet"))
{
    connect(&httpServer, &HttpServer::newRequest, this, &XmlRpcServer::handle);
}

XmlRpcServer::~XmlRpcServer() = default;

bool XmlRpcServer::start()
{
    return httpServer.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port));
}

void XmlRpcServer::stop()
{
    httpServer.close();
}

quint16 XmlRpcServer::serverPort() const
{
    return httpServer.serverPort();
}

void XmlRpcServer::handle(HttpRequest* request, HttpResponse* response)
{
    // GET requests do not store a body.
    if (request->method() != HttpRequest::HTTP_GET)
        request->storeBody();
    auto* responder = new HttpResponder(this, request, response);
    // The responder's requestCompleted signal carries the request and response on to the call
    // handling.
    connect(responder, &HttpResponder::requestCompleted, this, &XmlRpcServer::handleCompleteRequest);
}

void XmlRpcServer::handleCompleteRequest(HttpRequest* request, HttpResponse* response) const
{
    // A body cut short by the client's leaving is no call: nothing is run for it.
    if (!request->isComplete()) {
        response->end();
        return;
    }
    XmlRpcRequest call;
    QByteArray bytes;
    // If the body is no method call, bytes stays empty and the client gets a 404.
    if (call.init(bodyText(request->body()))) {
        // The method may wait in a nested event loop, during which the
        // client may leave and take the HTTP request with it: only the
        // response is used afterwards, and only while it exists.
        const QPointer<HttpResponse> answer(response);
        const std::unique_ptr<XmlRpcResponse> result(executeXmlRpcMethod(&call, methodSet));
        // Serialising here lets the unique_ptr release the response even when the HTTP response is
        // gone.
        bytes = result->toXmlRpc(XmlRpcMessage::Indented);
        if (!answer)
            return;
    }
    writeXmlRpcResponse(response, bytes);
}

XmlRpcResponse* XmlRpcServer::executeXmlRpcMethod(const XmlRpcRequest* request, const XmlRpcMethodSet& methods) const
{
    // Several methods may share a name, and their validators tell them apart.
    const std::vector<XmlRpcMethodBase*> candidates = methods.findAll(request->methodName());
    if (candidates.empty())
        return processUnknownXmlRpcRequest(request);
    try {
        // Validation and execution both run inside the try, so an exception from either becomes
        // fault 1.
        for (const XmlRpcMethodBase* method : candidates) {
            if (method->validate(request).status == XmlRpcRequestValidatorResult::RequestOk)
                return method->execute(request);
        }
    } catch (const std::exception& e) {
        const QString text =
            QStringLiteral("DriverGripperXmlRpcServer::executeXmlRpcMethod - Caught the following exception: ") +
            QString::fromUtf8(e.what());
        qInfo().noquote() << text;
        return new XmlRpcResponseFault(1, text);
    }
    // Reached when every candidate rejected the parameters.
    return new XmlRpcResponseFault(3, QStringLiteral("Invalid request."));
}

XmlRpcResponse* XmlRpcServer::processUnknownXmlRpcRequest(const XmlRpcRequest* request) const
{
    qInfo() << "Processing unknown Xml Rpc request: " << logging::LogText::quoted(request->methodName());
    return new XmlRpcResponseFault(2, QStringLiteral("unknown function: %1").arg(request->methodName()));
}

void XmlRpcServer::writeXmlRpcResponse(HttpResponse* response, const QByteArray& bytes) const
{
    // Empty bytes, from an unparsed body or a response that writes none, are answered with a 404
    // and no body.
    if (bytes.isEmpty()) {
        response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
        response->writeHead(HttpStatus::NotFound);
    } else {
        // Connection close tells the client that the connection ends after this response.
        response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
        response->setHeader(QStringLiteral("Content-Length"), QString::number(bytes.size()));
        response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/xml"));
        response->writeHead(HttpStatus::Ok);
        response->write(bytes);
    }
    response->end();
}

} // namespace HttpCommunication
