#pragma once

#include "xmlrpc/XmlRpcResponse.h"

namespace HttpCommunication {

// What a text that is no valid method response reads as; it writes no bytes.
class XmlRpcResponseInvalid : public XmlRpcResponse
{
public:
    QByteArray toXmlRpc(XmlRpcFormat) const override { return QByteArray(); }
    bool isInvalid() const override { return true; }
};

} // namespace HttpCommunication
