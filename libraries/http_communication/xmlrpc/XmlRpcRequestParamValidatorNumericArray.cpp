/*
 * Validates an XML-RPC array of numbers, bounding both its element count and each element's value,
 * and documents both bounds. All three constructors end in the first one: the range form casts the
 * unsigned size bounds to qint32, and the values-only form allows 0 to the largest qint32
 * elements. validate checks the type, then the count, then each element in order through
 * checkNumberInRange, and returns the first non-OK status it gets without the element's index.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorNumericArray.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcNumberInRange.h"
#include "xmlrpc/XmlRpcValueArray.h"

#include <limits>

namespace HttpCommunication {

XmlRpcRequestParamValidatorNumericArray::XmlRpcRequestParamValidatorNumericArray(const QString& name, qint32 sizeMin,
                                                                                 qint32 sizeMax, double valueMin,
                                                                                 double valueMax)
    : XmlRpcRequestParamValidator(name), sizeMin(sizeMin), sizeMax(sizeMax), valueMin(valueMin), valueMax(valueMax)
{
}

XmlRpcRequestParamValidatorNumericArray::XmlRpcRequestParamValidatorNumericArray(const kbx::Range<unsigned int>& sizes,
                                                                                 const kbx::Range<double>& values,
                                                                                 const QString& name)
    : XmlRpcRequestParamValidatorNumericArray(name, static_cast<qint32>(sizes.getLower()),
                                              static_cast<qint32>(sizes.getUpper()), values.getLower(),
                                              values.getUpper())
{
}

XmlRpcRequestParamValidatorNumericArray::XmlRpcRequestParamValidatorNumericArray(const kbx::Range<double>& values,
                                                                                 const QString& name)
    : XmlRpcRequestParamValidatorNumericArray(name, 0, std::numeric_limits<qint32>::max(), values.getLower(),
                                              values.getUpper())
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorNumericArray::clone() const
{
    return new XmlRpcRequestParamValidatorNumericArray(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorNumericArray::validate(const XmlRpcValue* value) const
{
    if (!value->isArray())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    const XmlRpcValueArray& array = *value->toArray();
    // Count bounds are inclusive: with 1..3, an empty array and a four-element array both fail
    // here with InvalidParameterSize.
    if (array.size() < sizeMin || array.size() > sizeMax)
        return result(XmlRpcRequestValidatorResult::InvalidParameterSize);
    for (int i = 0; i < array.size(); ++i) {
        // With values 0..1 and elements 0.5, 2, 0.7, the status for 2 is returned and 0.7 is never
        // checked.
        const auto status = checkNumberInRange(*array.at(i), valueMin, valueMax);
        if (status != XmlRpcRequestValidatorResult::RequestOk)
            return result(status);
    }
    return result(XmlRpcRequestValidatorResult::RequestOk);
}

const XmlRpcRequestParamValidatorNumericArray* XmlRpcRequestParamValidatorNumericArray::empty()
{
    static const XmlRpcRequestParamValidatorNumericArray instance(
        kbx::Range<double>(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()), _unnamed);
    return &instance;
}

QString XmlRpcRequestParamValidatorNumericArray::toPlainText() const
{
    return QStringLiteral("numeric array ") + name() + QLatin1Char('\n') + limitLines(QStringLiteral("\n"));
}

QString XmlRpcRequestParamValidatorNumericArray::shortToHtml() const
{
    // The short HTML is the type label and name followed by the full long form.
    return QStringLiteral("numeric array ") + name() + longToHtml();
}

QString XmlRpcRequestParamValidatorNumericArray::longToHtml() const
{
    return DocumentationText::italic(name()) + QStringLiteral("<br>") + limitLines(QStringLiteral("<br>"));
}

QString XmlRpcRequestParamValidatorNumericArray::limitLines(const QString& lineEnd) const
{
    using namespace DocumentationText;
    // Each part ends in lineEnd, and the trailing lineEnd leaves an empty line after the value
    // max.
    return sizeLines(sizeMin, sizeMax, lineEnd) + line("Value min: ", valueMin, lineEnd)
           + line("Value max: ", valueMax, lineEnd) + lineEnd;
}

} // namespace HttpCommunication
