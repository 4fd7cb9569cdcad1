/*
 * Defines the shared name given to unnamed validators and the base conversions to each concrete
 * validator class. Each base conversion answers the target class's shared empty() instance, so a
 * caller may use the result without a null check.
 */
#include "xmlrpc/XmlRpcRequestParamValidator.h"

#include "xmlrpc/XmlRpcRequestParamValidatorArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorBool.h"
#include "xmlrpc/XmlRpcRequestParamValidatorBooleanArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorDouble.h"
#include "xmlrpc/XmlRpcRequestParamValidatorInt32.h"
#include "xmlrpc/XmlRpcRequestParamValidatorNumericArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorNumericValue.h"
#include "xmlrpc/XmlRpcRequestParamValidatorString.h"
#include "xmlrpc/XmlRpcRequestParamValidatorStruct.h"
#include "xmlrpc/XmlRpcRequestParamValidatorXor.h"

namespace HttpCommunication {

const QString XmlRpcRequestParamValidator::_unnamed = QStringLiteral("Unnamed");

const XmlRpcRequestParamValidatorInt32* XmlRpcRequestParamValidator::toInt32Validator() const
{
    // Each conversion below follows this pattern: the base never answers this, even for an object
    // of the target class, so answering the object itself depends on a subclass overriding the
    // conversion.
    return XmlRpcRequestParamValidatorInt32::empty();
}

const XmlRpcRequestParamValidatorBool* XmlRpcRequestParamValidator::toBoolValidator() const
{
    return XmlRpcRequestParamValidatorBool::empty();
}

const XmlRpcRequestParamValidatorString* XmlRpcRequestParamValidator::toStringValidator() const
{
    return XmlRpcRequestParamValidatorString::empty();
}

const XmlRpcRequestParamValidatorDouble* XmlRpcRequestParamValidator::toDoubleValidator() const
{
    return XmlRpcRequestParamValidatorDouble::empty();
}

const XmlRpcRequestParamValidatorNumericValue* XmlRpcRequestParamValidator::toNumericValueValidator() const
{
    return XmlRpcRequestParamValidatorNumericValue::empty();
}

const XmlRpcRequestParamValidatorArray* XmlRpcRequestParamValidator::toArrayValidator() const
{
    return XmlRpcRequestParamValidatorArray::empty();
}

const XmlRpcRequestParamValidatorNumericArray* XmlRpcRequestParamValidator::toNumericArrayValidator() const
{
    return XmlRpcRequestParamValidatorNumericArray::empty();
}

const XmlRpcRequestParamValidatorBooleanArray* XmlRpcRequestParamValidator::toBooleanArrayValidator() const
{
    return XmlRpcRequestParamValidatorBooleanArray::empty();
}

const XmlRpcRequestParamValidatorStruct* XmlRpcRequestParamValidator::toStructValidator() const
{
    return XmlRpcRequestParamValidatorStruct::empty();
}

const XmlRpcRequestParamValidatorXor* XmlRpcRequestParamValidator::toXorValidator() const
{
    return XmlRpcRequestParamValidatorXor::empty();
}

} // namespace HttpCommunication
