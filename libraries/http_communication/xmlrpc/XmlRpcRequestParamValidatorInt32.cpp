/*
 * Validates an XML-RPC Int32 parameter against inclusive 32-bit bounds and documents them. Unlike
 * the numeric validators, it accepts no Double, even one with an integral value.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorInt32.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcValueInt32.h"

#include <limits>

namespace HttpCommunication {

XmlRpcRequestParamValidatorInt32::XmlRpcRequestParamValidatorInt32(const QString& name, qint32 min, qint32 max)
    : XmlRpcRequestParamValidator(name), min(min), max(max)
{
}

XmlRpcRequestParamValidatorInt32::XmlRpcRequestParamValidatorInt32(qint32 min, qint32 max)
    : XmlRpcRequestParamValidatorInt32(_unnamed, min, max)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorInt32::clone() const
{
    return new XmlRpcRequestParamValidatorInt32(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorInt32::validate(const XmlRpcValue* value) const
{
    // The type is tested first, so a value that is wrong in both type and range reports
    // InvalidParameterType.
    if (!value->isInt32())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    const qint32 number = value->toInt32()->value();
    // Both bounds are inclusive: with min 0 and max 10, the value 10 passes and 11 gives
    // InvalidParameterValue.
    if (number < min || number > max)
        return result(XmlRpcRequestValidatorResult::InvalidParameterValue);
    return result(XmlRpcRequestValidatorResult::RequestOk);
}

const XmlRpcRequestParamValidatorInt32* XmlRpcRequestParamValidatorInt32::empty()
{
    // The full qint32 range, so any Int32 passes.
    static const XmlRpcRequestParamValidatorInt32 instance(std::numeric_limits<qint32>::min(),
                                                           std::numeric_limits<qint32>::max());
    return &instance;
}

QString XmlRpcRequestParamValidatorInt32::toPlainText() const
{
    // Unlike the double form, the interval goes on its own line after the name.
    return QStringLiteral("int32 ") + name() + QStringLiteral("\nA value in: ") + DocumentationText::interval(min, max)
           + QLatin1Char('\n');
}

QString XmlRpcRequestParamValidatorInt32::shortToHtml() const
{
    return DocumentationText::typedName(XmlRpcValueInt32::staticTypeString(), name());
}

QString XmlRpcRequestParamValidatorInt32::longToHtml() const
{
    return DocumentationText::rangeToHtml(name(), min, max);
}

} // namespace HttpCommunication
