#include "xmlrpc/XmlRpcMethodBase.h"

#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcRequestValidatorBase.h"

namespace HttpCommunication {

XmlRpcMethodBase::XmlRpcMethodBase(const QString& name, XmlRpcRequestValidatorBase* validator,
                                   const QString& returnType)
    : methodName(name), validator(validator), resultType(returnType)
{
}

XmlRpcMethodBase::~XmlRpcMethodBase() = default;

XmlRpcRequestValidatorResult XmlRpcMethodBase::validate(const XmlRpcRequest* request) const
{
    if (!validator)
        return XmlRpcRequestValidatorResult(XmlRpcRequestValidatorResult::RequestOk, 0);
    return validator->validateRequest(*request);
}

} // namespace HttpCommunication
