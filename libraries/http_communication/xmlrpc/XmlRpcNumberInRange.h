#pragma once

#include "xmlrpc/XmlRpcRequestValidatorResult.h"

namespace HttpCommunication {

class XmlRpcValue;

// RequestOk when value is an Int32 or a Double within min .. max (inclusive);
// a Double that is not a number passes, as it compares neither lower nor higher.
XmlRpcRequestValidatorResult::Status checkNumberInRange(const XmlRpcValue& value, double min, double max);

} // namespace HttpCommunication
