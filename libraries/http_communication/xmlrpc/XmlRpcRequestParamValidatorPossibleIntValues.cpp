/*
 * Validates an array of Int32 values drawn from a fixed list, with an inclusive range for the
 * element count, and documents the count bounds and the list. validate checks the array type, then
 * the count, then each element in turn for type and for membership through
 * valueIsInSpecificValues, and stops at the first failure. The allowed values are copied in at
 * construction and searched linearly, so their order and any duplicates make no difference to the
 * result.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorPossibleIntValues.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueInt32.h"

#include <algorithm>

namespace HttpCommunication {

XmlRpcRequestParamValidatorPossibleIntValues::XmlRpcRequestParamValidatorPossibleIntValues(
    const std::vector<int>& allowedValues, qint32 minCount, qint32 maxCount, const QString& name)
    : XmlRpcRequestParamValidator(name), allowedValues(allowedValues), minCount(minCount), maxCount(maxCount)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorPossibleIntValues::clone() const
{
    return new XmlRpcRequestParamValidatorPossibleIntValues(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorPossibleIntValues::validate(const XmlRpcValue* value) const
{
    if (!value->isArray())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    const XmlRpcValueArray& array = *value->toArray();
    // With counts 1..2, an empty array and a three-element array both give InvalidParameterSize.
    if (array.size() < minCount || array.size() > maxCount)
        return result(XmlRpcRequestValidatorResult::InvalidParameterSize);
    for (int i = 0; i < array.size(); ++i) {
        const XmlRpcValue* element = array.at(i);
        // Type is tested before membership: with allowed values 1, 2, 4, a Double 2.0 gives
        // InvalidParameterType and an Int32 3 gives InvalidParameterValue.
        if (!element->isInt32())
            return result(XmlRpcRequestValidatorResult::InvalidParameterType);
        if (!valueIsInSpecificValues(element->toInt32()->value()))
            return result(XmlRpcRequestValidatorResult::InvalidParameterValue);
    }
    return result(XmlRpcRequestValidatorResult::RequestOk);
}

bool XmlRpcRequestParamValidatorPossibleIntValues::valueIsInSpecificValues(int value) const
{
    // An empty allowed list rejects every element, so only arrays of zero elements can pass, and
    // then only when minCount is at most 0.
    return std::find(allowedValues.begin(), allowedValues.end(), value) != allowedValues.end();
}

// Unlike the other array validators, the long HTML form is the one with the
// "numeric array" prefix, and the short form is the full description.
QString XmlRpcRequestParamValidatorPossibleIntValues::toPlainText() const
{
    return QStringLiteral("numeric array ") + name() + QLatin1Char('\n')
           + DocumentationText::sizeLines(minCount, maxCount, QStringLiteral("\n"))
           + allowedValuesLine("Allowed int values: [ ", QStringLiteral("\n"));
}

QString XmlRpcRequestParamValidatorPossibleIntValues::shortToHtml() const
{
    return DocumentationText::italic(name()) + QStringLiteral("<br>")
           + DocumentationText::sizeLines(minCount, maxCount, QStringLiteral("<br>"))
           + allowedValuesLine("Allowed numeric values: [ ", QStringLiteral("<br>"));
}

QString XmlRpcRequestParamValidatorPossibleIntValues::longToHtml() const
{
    // shortToHtml already starts with the italic name, so the name appears twice here.
    return QStringLiteral("numeric array ") + name() + shortToHtml();
}

QString XmlRpcRequestParamValidatorPossibleIntValues::allowedValuesLine(const char* opening,
                                                                        const QString& lineEnd) const
{
    QString text = QLatin1String(opening);
    for (int value : allowedValues)
        text += QString::number(value) + QLatin1Char(',');
    // Drops the comma after the last value, or the blank of the opening when there is none.
    text.chop(1);
    // With the opening "Allowed int values: [ " and values 1 and 2, this yields "Allowed int
    // values: [ 1,2]" and then lineEnd; with no values it yields "Allowed int values: []".
    return text + QLatin1Char(']') + lineEnd;
}

} // namespace HttpCommunication
