#pragma once

#include "xmlrpc/XmlRpcMessage.h"
#include "xmlrpc/XmlRpcParameterSet.h"

#include <memory>

namespace HttpCommunication {

// A method call: its name and its parameters.
class XmlRpcRequest : public XmlRpcMessage
{
public:
    XmlRpcRequest() = default;
    ~XmlRpcRequest() override;

    // Reads a methodCall document; true when a method name was found. On false
    // the request is left cleared.
    bool init(const QString& xml);
    // Takes ownership of set (which may be null); always true.
    bool init(const QString& name, const XmlRpcParameterSet* set);
    void clear();

    using XmlRpcMessage::toXmlRpc;
    QByteArray toXmlRpc(XmlRpcFormat format) const override;

    const QString& methodName() const { return name; }
    // The parameters, or an empty set when the call had no params element.
    const XmlRpcParameterSet& parameterSet() const
    {
        static const XmlRpcParameterSet emptySet;
        return set ? *set : emptySet;
    }

private:
    bool readMethodCall(const QString& xml);

    QString name;
    std::unique_ptr<const XmlRpcParameterSet> set;
};

} // namespace HttpCommunication
