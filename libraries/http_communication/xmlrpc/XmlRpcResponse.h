#pragma once

#include "xmlrpc/XmlRpcMessage.h"

namespace HttpCommunication {

class XmlRpcResponseFault;
class XmlRpcResponseSuccess;

// A method response: success, fault or invalid.
class XmlRpcResponse : public XmlRpcMessage
{
public:
    virtual bool isInvalid() const { return false; }
    virtual bool isFault() const { return false; }
    virtual bool isSuccess() const { return false; }
    // This response seen as a fault or a success; for another kind a shared
    // default object (fault 0 "No error", success holding the integer 0).
    virtual const XmlRpcResponseFault* toFault() const;
    virtual const XmlRpcResponseSuccess* toSuccess() const;

    // Reads a methodResponse document into a new response owned by the caller;
    // any unexpected shape gives an XmlRpcResponseInvalid, never null.
    static XmlRpcResponse* fromXmlRpc(const QString& xml);
    static XmlRpcResponse* createResponseSuccess(const QDomNode& params);
    static XmlRpcResponse* createResponseFault(const QDomNode& fault);
};

} // namespace HttpCommunication
