#include "xmlrpc/XmlRpcRequestParamValidatorNumericValue.h"

#include "xmlrpc/XmlRpcNumberInRange.h"

#include <limits>

namespace HttpCommunication {

XmlRpcRequestParamValidatorNumericValue::XmlRpcRequestParamValidatorNumericValue(const QString& name, double min,
                                                                                 double max)
    : XmlRpcRequestParamValidator(name), min(min), max(max)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorNumericValue::clone() const
{
    return new XmlRpcRequestParamValidatorNumericValue(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorNumericValue::validate(const XmlRpcValue* value) const
{
    return result(checkNumberInRange(*value, min, max));
}

const XmlRpcRequestParamValidatorNumericValue* XmlRpcRequestParamValidatorNumericValue::empty()
{
    static const XmlRpcRequestParamValidatorNumericValue instance(_unnamed, std::numeric_limits<double>::lowest(),
                                                                  std::numeric_limits<double>::max());
    return &instance;
}

} // namespace HttpCommunication
