/*
 * Writes one qInfo line for each request that a handler serves: the XML-RPC method name or the
 * REST path, quoted through LogText::quoted.
 */
#include "xmlrpc/LogRequest.h"

#include "logging/LogText.h"
#include "xmlrpc/RestRequest.h"
#include "xmlrpc/XmlRpcRequest.h"

#include <QDebug>

namespace HttpCommunication {

void logRequest(const XmlRpcRequest* request)
{
    qInfo() << "Processing Xml Rpc request: " << logging::LogText::quoted(request->methodName());
}

void logRequest(const RestRequest* request)
{
    qInfo() << "Processing rest request: " << logging::LogText::quoted(request->path);
}

} // namespace HttpCommunication
