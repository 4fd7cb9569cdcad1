#pragma once

#include "xmlrpc/XmlRpcResponse.h"

namespace HttpCommunication {

// A fault response: a code and a text.
class XmlRpcResponseFault : public XmlRpcResponse
{
public:
    XmlRpcResponseFault(int faultCode, const QString& faultString);

    using XmlRpcMessage::toXmlRpc;
    QByteArray toXmlRpc(XmlRpcFormat format) const override;
    bool isFault() const override { return true; }
    const XmlRpcResponseFault* toFault() const override { return this; }

    const int faultCode;
    const QString faultString;
};

} // namespace HttpCommunication
