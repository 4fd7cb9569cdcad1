/*
 * Validates a numeric parameter against an inclusive double interval and documents that interval.
 * The type and range test is delegated to checkNumberInRange, whose status is returned unchanged,
 * so this class only holds the bounds and formats them.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorDouble.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcNumberInRange.h"
#include "xmlrpc/XmlRpcValueDouble.h"

#include <limits>

namespace HttpCommunication {

XmlRpcRequestParamValidatorDouble::XmlRpcRequestParamValidatorDouble(const QString& name, double min, double max)
    : XmlRpcRequestParamValidator(name), min(min), max(max)
{
}

// Unnamed variant: the parameter name is _unnamed.
XmlRpcRequestParamValidatorDouble::XmlRpcRequestParamValidatorDouble(double min, double max)
    : XmlRpcRequestParamValidatorDouble(_unnamed, min, max)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorDouble::clone() const
{
    return new XmlRpcRequestParamValidatorDouble(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorDouble::validate(const XmlRpcValue* value) const
{
    return result(checkNumberInRange(*value, min, max));
}

const XmlRpcRequestParamValidatorDouble* XmlRpcRequestParamValidatorDouble::empty()
{
    // lowest() is the most negative finite double, unlike min(), which is the smallest positive
    // one; together with max() the pair spans all finite values.
    static const XmlRpcRequestParamValidatorDouble instance(std::numeric_limits<double>::lowest(),
                                                            std::numeric_limits<double>::max());
    return &instance;
}

QString XmlRpcRequestParamValidatorDouble::toPlainText() const
{
    // The plain text has the form "double <name> : A value in <interval>", all on one line.
    return QStringLiteral("double ") + name() + QStringLiteral(" : A value in ") + DocumentationText::interval(min, max)
           + QLatin1Char('\n');
}

QString XmlRpcRequestParamValidatorDouble::shortToHtml() const
{
    return DocumentationText::typedName(XmlRpcValueDouble::staticTypeString(), name());
}

QString XmlRpcRequestParamValidatorDouble::longToHtml() const
{
    return DocumentationText::rangeToHtml(name(), min, max);
}

} // namespace HttpCommunication
