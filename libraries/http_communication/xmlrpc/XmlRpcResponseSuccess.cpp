/*
 * Holds a success response's single value as the only parameter of a parameter set. It writes that
 * set inside a methodResponse element.
 */
#include "xmlrpc/XmlRpcResponseSuccess.h"

namespace HttpCommunication {

XmlRpcResponseSuccess::XmlRpcResponseSuccess(XmlRpcValue* value)
{
    // The value becomes the first parameter, which is where value() reads it at index 0.
    parameters.parameters.push_back(std::make_unique<XmlRpcParameter>(value));
}

QByteArray XmlRpcResponseSuccess::toXmlRpc(XmlRpcFormat format) const
{
    QDomDocument doc = createDocument();
    doc.appendChild(doc.createElement(QStringLiteral("methodResponse"))).appendChild(toXmlRpc(parameters, doc));
    return serialise(doc, format);
}

} // namespace HttpCommunication
