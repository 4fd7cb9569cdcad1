/*
 * Reads XML-RPC methodResponse documents into response objects, and supplies shared default fault
 * and success views for responses of another kind. fromXmlRpc parses the text, checks the root tag
 * and dispatches on its first child. A params child becomes a success, a fault child becomes a
 * fault, and anything else becomes an invalid response. Every failure path allocates an
 * XmlRpcResponseInvalid, so the caller always owns a non-null result.
 */
#include "xmlrpc/XmlRpcResponse.h"

#include "xmlrpc/XmlRpcDocumentParser.h"
#include "xmlrpc/XmlRpcParameterSet.h"
#include "xmlrpc/XmlRpcResponseFault.h"
#include "xmlrpc/XmlRpcResponseInvalid.h"
#include "xmlrpc/XmlRpcResponseSuccess.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

namespace HttpCommunication {

const XmlRpcResponseFault* XmlRpcResponse::toFault() const
{
    // This is a function-local static, built once and returned for every response that is not a
    // fault.
    static const XmlRpcResponseFault noError(0, QStringLiteral("No error"));
    return &noError;
}

const XmlRpcResponseSuccess* XmlRpcResponse::toSuccess() const
{
    static const XmlRpcResponseSuccess zero(new XmlRpcValueInt32(0));
    return &zero;
}

XmlRpcResponse* XmlRpcResponse::fromXmlRpc(const QString& xml)
{
    QDomDocument doc;
    if (!parseXmlRpcDocument(xml, doc))
        return new XmlRpcResponseInvalid;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("methodResponse"))
        return new XmlRpcResponseInvalid;
    // Only the first child decides the kind; later siblings are never read.
    const QDomNode content = root.firstChild();
    if (content.nodeName() == QLatin1String("params"))
        return createResponseSuccess(content);
    if (content.nodeName() == QLatin1String("fault"))
        return createResponseFault(content);
    return new XmlRpcResponseInvalid;
}

XmlRpcResponse* XmlRpcResponse::createResponseSuccess(const QDomNode& params)
{
    XmlRpcParameterSet set;
    // A success must carry exactly one parameter; zero or two parameters give an invalid response.
    if (!populateParameterSet(params, set) || set.size() != 1)
        return new XmlRpcResponseInvalid;
    // The value is cloned because set owns its parameters and is destroyed on return.
    return new XmlRpcResponseSuccess(set.at(0)->value()->clone());
}

XmlRpcResponse* XmlRpcResponse::createResponseFault(const QDomNode& fault)
{
    const QDomNode valueNode = fault.firstChild();
    if (!isValue(valueNode))
        return new XmlRpcResponseInvalid;
    // The unique_ptr frees the parsed value once the code and text have been copied into the
    // fault.
    const std::unique_ptr<XmlRpcValue> value(createXmlRpcValue(valueNode));
    if (!value || !value->isStruct())
        return new XmlRpcResponseInvalid;
    const XmlRpcValueStruct& members = *value->toStruct();
    return new XmlRpcResponseFault(members.value(QStringLiteral("faultCode"))->toInt32()->value(),
                                   members.value(QStringLiteral("faultString"))->toString()->value());
}

} // namespace HttpCommunication
