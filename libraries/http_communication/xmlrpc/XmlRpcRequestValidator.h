#pragma once

#include "xmlrpc/XmlRpcRequestValidatorBase.h"

namespace HttpCommunication {

// The request validator that method tables create and hand to their methods.
class XmlRpcRequestValidator : public XmlRpcRequestValidatorBase
{
};

} // namespace HttpCommunication
