#include "xmlrpc/LogRequest.h"

#include "xmlrpc/RestRequest.h"
#include "xmlrpc/XmlRpcRequest.h"

#include <QDebug>

namespace HttpCommunication {

void logRequest(const XmlRpcRequest* request)
{
    qInfo() << "Processing Xml Rpc request: " << request->methodName();
}

void logRequest(const RestRequest* request)
{
    qInfo() << "Processing rest request: " << request->path;
}

} // namespace HttpCommunication
