#include "xmlrpc/XmlRpcRequestParamValidatorBool.h"

#include "xmlrpc/XmlRpcValue.h"

namespace HttpCommunication {

XmlRpcRequestParamValidatorBool::XmlRpcRequestParamValidatorBool(const QString& name)
    : XmlRpcRequestParamValidator(name)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorBool::clone() const
{
    return new XmlRpcRequestParamValidatorBool(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorBool::validate(const XmlRpcValue* value) const
{
    return result(value->isBoolean() ? XmlRpcRequestValidatorResult::RequestOk
                                     : XmlRpcRequestValidatorResult::InvalidParameterType);
}

const XmlRpcRequestParamValidatorBool* XmlRpcRequestParamValidatorBool::empty()
{
    static const XmlRpcRequestParamValidatorBool instance(_unnamed);
    return &instance;
}

} // namespace HttpCommunication
