/*
 * Reads a methodCall document into a method name and an owned parameter set, or takes both
 * directly, and writes them back as a methodCall document through the base message writer.
 */
#include "xmlrpc/XmlRpcRequest.h"

#include "xmlrpc/XmlRpcDocumentParser.h"

namespace HttpCommunication {

XmlRpcRequest::~XmlRpcRequest() = default;

bool XmlRpcRequest::init(const QString& xml)
{
    // Clearing first drops any set from an earlier call, which a document without params would
    // otherwise keep.
    clear();
    if (readMethodCall(xml))
        return true;
    clear();
    return false;
}

bool XmlRpcRequest::readMethodCall(const QString& xml)
{
    QDomDocument doc;
    if (!parseXmlRpcDocument(xml, doc))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("methodCall"))
        return false;
    const QDomElement nameElement = root.firstChildElement(QStringLiteral("methodName"));
    const QDomNode nameText = nameElement.firstChild();
    // A missing or empty methodName element has no text child and fails here.
    if (!nameText.isText())
        return false;
    name = nameText.toText().data();
    const QDomElement params = nameElement.nextSiblingElement(QStringLiteral("params"));
    if (!params.isNull()) {
        auto readSet = std::make_unique<XmlRpcParameterSet>();
        // The result is not checked: a params element without any readable param still yields a
        // held, empty set.
        populateParameterSet(params, *readSet);
        set = std::move(readSet);
    }
    return true;
}

bool XmlRpcRequest::init(const QString& methodName, const XmlRpcParameterSet* parameterSet)
{
    name = methodName;
    set.reset(parameterSet);
    return true;
}

void XmlRpcRequest::clear()
{
    set.reset();
    name = QString();
}

QByteArray XmlRpcRequest::toXmlRpc(XmlRpcFormat format) const
{
    QDomDocument doc = createDocument();
    QDomNode root = doc.appendChild(doc.createElement(QStringLiteral("methodCall")));
    root.appendChild(doc.createElement(QStringLiteral("methodName"))).appendChild(createTextNode(doc, name));
    root.appendChild(toXmlRpc(parameterSet(), doc));
    return serialise(doc, format);
}

} // namespace HttpCommunication
