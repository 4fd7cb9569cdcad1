#pragma once

#include "xmlrpc/XmlRpcMethodBase.h"

namespace HttpCommunication {

// A method answered by a member function of an object that outlives it.
template <typename T>
class XmlRpcMethod : public XmlRpcMethodBase
{
public:
    using Handler = XmlRpcResponse* (T::*)(const XmlRpcRequest*);

    XmlRpcMethod(const QString& name, XmlRpcRequestValidatorBase* validator, const QString& returnType, T* object,
                 Handler method)
        : XmlRpcMethodBase(name, validator, returnType), object(object), method(method)
    {
    }

    XmlRpcResponse* execute(const XmlRpcRequest* request) const override { return (object->*method)(request); }

private:
    T* object;
    Handler method;
};

} // namespace HttpCommunication
