#pragma once

#include "xmlrpc/XmlRpcParameterSet.h"
#include "xmlrpc/XmlRpcResponse.h"

namespace HttpCommunication {

class XmlRpcValue;

// A successful method response holding one value.
class XmlRpcResponseSuccess : public XmlRpcResponse
{
public:
    // Takes ownership of value.
    explicit XmlRpcResponseSuccess(XmlRpcValue* value);

    using XmlRpcMessage::toXmlRpc;
    QByteArray toXmlRpc(XmlRpcFormat format) const override;
    bool isSuccess() const override { return true; }
    const XmlRpcResponseSuccess* toSuccess() const override { return this; }

    // The returned value (the invalid value when none was given).
    const XmlRpcValue* value() const { return parameters.at(0)->value(); }

private:
    XmlRpcParameterSet parameters;
};

} // namespace HttpCommunication
