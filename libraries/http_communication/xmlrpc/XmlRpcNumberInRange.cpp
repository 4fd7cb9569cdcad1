/*
 * Checks that a numeric parameter value lies in a closed range, converting an Int32 value to
 * double before comparing.
 */
#include "xmlrpc/XmlRpcNumberInRange.h"

#include "xmlrpc/XmlRpcValueDouble.h"
#include "xmlrpc/XmlRpcValueInt32.h"

namespace HttpCommunication {

XmlRpcRequestValidatorResult::Status checkNumberInRange(const XmlRpcValue& value, double min, double max)
{
    double number = 0.0;
    if (value.isDouble())
        number = value.toDouble()->value();
    else if (value.isInt32())
        number = value.toInt32()->value();
    else
        return XmlRpcRequestValidatorResult::InvalidParameterType;
    // With min 0 and max 10, the value 10 passes while 10.5 gives InvalidParameterValue.
    if (number < min || number > max)
        return XmlRpcRequestValidatorResult::InvalidParameterValue;
    return XmlRpcRequestValidatorResult::RequestOk;
}

} // namespace HttpCommunication
