/*
 * Validates a single Int32 or Double parameter against inclusive double bounds and documents them.
 * The check itself is checkNumberInRange with the same arguments the double validator passes, so
 * the accepted inputs and statuses match that validator; only the plain-text label differs.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorNumericValue.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcNumberInRange.h"
#include "xmlrpc/XmlRpcValueDouble.h"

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
    // The status from checkNumberInRange is passed to result unchanged.
    return result(checkNumberInRange(*value, min, max));
}

const XmlRpcRequestParamValidatorNumericValue* XmlRpcRequestParamValidatorNumericValue::empty()
{
    // Spans every finite double; lowest() is used rather than min(), which would exclude zero and
    // all negatives.
    static const XmlRpcRequestParamValidatorNumericValue instance(_unnamed, std::numeric_limits<double>::lowest(),
                                                                  std::numeric_limits<double>::max());
    return &instance;
}

QString XmlRpcRequestParamValidatorNumericValue::toPlainText() const
{
    return QStringLiteral("numeric value ") + name() + QStringLiteral(" : A value in ")
           + DocumentationText::interval(min, max) + QLatin1Char('\n');
}

QString XmlRpcRequestParamValidatorNumericValue::shortToHtml() const
{
    // The short HTML uses the Double type string even though Int32 values pass too.
    return DocumentationText::typedName(XmlRpcValueDouble::staticTypeString(), name());
}

QString XmlRpcRequestParamValidatorNumericValue::longToHtml() const
{
    return DocumentationText::rangeToHtml(name(), min, max);
}

} // namespace HttpCommunication
