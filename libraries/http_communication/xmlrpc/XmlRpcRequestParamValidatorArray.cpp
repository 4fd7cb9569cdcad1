#include "xmlrpc/XmlRpcRequestParamValidatorArray.h"

#include "xmlrpc/XmlRpcValueArray.h"

namespace HttpCommunication {

XmlRpcRequestParamValidatorArray::XmlRpcRequestParamValidatorArray(const QString& name)
    : XmlRpcRequestParamValidator(name)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorArray::clone() const
{
    return new XmlRpcRequestParamValidatorArray(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorArray::validate(const XmlRpcValue* value) const
{
    if (!value->isArray())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    const XmlRpcValueArray& array = *value->toArray();
    if (array.size() != elementValidators.size())
        return result(XmlRpcRequestValidatorResult::InvalidParameterSize);
    for (int i = 0; i < array.size(); ++i) {
        const XmlRpcRequestValidatorResult element = elementValidators.at(i)->validate(array.at(i));
        if (element.status != XmlRpcRequestValidatorResult::RequestOk)
            return result(element.status, i);
    }
    return result(XmlRpcRequestValidatorResult::RequestOk);
}

const XmlRpcRequestParamValidatorArray* XmlRpcRequestParamValidatorArray::empty()
{
    static const XmlRpcRequestParamValidatorArray instance(_unnamed);
    return &instance;
}

} // namespace HttpCommunication
