#include "xmlrpc/XmlRpcRequestParamValidatorString.h"

#include "xmlrpc/XmlRpcValueString.h"

namespace HttpCommunication {

XmlRpcRequestParamValidatorString::XmlRpcRequestParamValidatorString(const QString& name, const RegExp& regExp)
    : XmlRpcRequestParamValidator(name), regExpValidator(regExp), accepted(regExp.name)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorString::clone() const
{
    return new XmlRpcRequestParamValidatorString(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorString::validate(const XmlRpcValue* value) const
{
    if (!value->isString())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    return result(regExpValidator.validate(value->toString()->value())
                      ? XmlRpcRequestValidatorResult::RequestOk
                      : XmlRpcRequestValidatorResult::InvalidParameterValue);
}

const XmlRpcRequestParamValidatorString* XmlRpcRequestParamValidatorString::empty()
{
    static const XmlRpcRequestParamValidatorString instance(_unnamed, RegExp::everything());
    return &instance;
}

} // namespace HttpCommunication
