/*
 * Writes a fault response as a methodResponse whose fault element holds a struct. That struct has
 * faultCode as an integer and faultString as a string, and the document is serialised in the given
 * format.
 */
#include "xmlrpc/XmlRpcResponseFault.h"

#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

namespace HttpCommunication {

XmlRpcResponseFault::XmlRpcResponseFault(int faultCode, const QString& faultString)
    : faultCode(faultCode), faultString(faultString)
{
}

QByteArray XmlRpcResponseFault::toXmlRpc(XmlRpcFormat format) const
{
    // The struct exists only long enough to be turned into DOM nodes of doc.
    XmlRpcValueStruct members;
    members.insert(QStringLiteral("faultCode"), new XmlRpcValueInt32(faultCode));
    members.insert(QStringLiteral("faultString"), new XmlRpcValueString(faultString));
    QDomDocument doc = createDocument();
    doc.appendChild(doc.createElement(QStringLiteral("methodResponse")))
        .appendChild(doc.createElement(QStringLiteral("fault")))
        .appendChild(toXmlRpc(members, doc));
    return serialise(doc, format);
}

} // namespace HttpCommunication
