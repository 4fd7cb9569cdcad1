/*
 * Implements the fallback validator: validate ignores its argument and always reports
 * UnknownError, and a single static instance is handed out by reference.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorInvalid.h"

namespace HttpCommunication {

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorInvalid::validate(const XmlRpcValue*) const
{
    return result(XmlRpcRequestValidatorResult::UnknownError);
}

const XmlRpcRequestParamValidatorInvalid& XmlRpcRequestParamValidatorInvalid::getUniqueInstance()
{
    static const XmlRpcRequestParamValidatorInvalid instance;
    return instance;
}

} // namespace HttpCommunication
