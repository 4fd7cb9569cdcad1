/*
 * Wraps an owned value and answers the shared invalid value whenever none is held.
 */
#include "xmlrpc/XmlRpcParameter.h"

#include "xmlrpc/XmlRpcValueInvalid.h"

namespace HttpCommunication {

XmlRpcParameter::XmlRpcParameter(XmlRpcValue* value) : heldValue(value) {}

XmlRpcParameter::~XmlRpcParameter() = default;

const XmlRpcValue* XmlRpcParameter::value() const
{
    return heldValue ? heldValue.get() : &XmlRpcValueInvalid::getUniqueInstance();
}

const XmlRpcParameter& XmlRpcParameter::invalid()
{
    // Built once with no value, so its value() always reads the invalid value.
    static const XmlRpcParameter parameter(nullptr);
    return parameter;
}

} // namespace HttpCommunication
