#include "xmlrpc/XmlRpcRequestParamValidatorPossibleIntValues.h"

#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueInt32.h"

#include <algorithm>

namespace HttpCommunication {

XmlRpcRequestParamValidatorPossibleIntValues::XmlRpcRequestParamValidatorPossibleIntValues(
    const std::vector<int>& allowedValues, qint32 minCount, qint32 maxCount, const QString& name)
    : XmlRpcRequestParamValidator(name), allowedValues(allowedValues), minCount(minCount), maxCount(maxCount)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorPossibleIntValues::clone() const
{
    return new XmlRpcRequestParamValidatorPossibleIntValues(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorPossibleIntValues::validate(const XmlRpcValue* value) const
{
    if (!value->isArray())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    const XmlRpcValueArray& array = *value->toArray();
    if (array.size() < minCount || array.size() > maxCount)
        return result(XmlRpcRequestValidatorResult::InvalidParameterSize);
    for (int i = 0; i < array.size(); ++i) {
        const XmlRpcValue* element = array.at(i);
        if (!element->isInt32())
            return result(XmlRpcRequestValidatorResult::InvalidParameterType);
        if (!valueIsInSpecificValues(element->toInt32()->value()))
            return result(XmlRpcRequestValidatorResult::InvalidParameterValue);
    }
    return result(XmlRpcRequestValidatorResult::RequestOk);
}

bool XmlRpcRequestParamValidatorPossibleIntValues::valueIsInSpecificValues(int value) const
{
    return std::find(allowedValues.begin(), allowedValues.end(), value) != allowedValues.end();
}

} // namespace HttpCommunication
