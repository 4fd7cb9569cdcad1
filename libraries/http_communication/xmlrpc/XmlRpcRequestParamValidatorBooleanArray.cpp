/*
 * Validates an XML-RPC array whose elements must all be booleans and whose length lies within a
 * range of unsigned sizes, and documents those size bounds as text or HTML. Every rejection,
 * including a length outside the range, carries InvalidParameterType, so callers cannot tell a
 * size failure from a type failure by status.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorBooleanArray.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcValueArray.h"

#include <limits>

namespace HttpCommunication {

XmlRpcRequestParamValidatorBooleanArray::XmlRpcRequestParamValidatorBooleanArray(const kbx::Range<unsigned int>& sizes,
                                                                                 const QString& name)
    : XmlRpcRequestParamValidator(name), sizeRange(sizes)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorBooleanArray::clone() const
{
    return new XmlRpcRequestParamValidatorBooleanArray(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorBooleanArray::validate(const XmlRpcValue* value) const
{
    const XmlRpcValueArray& array = *value->toArray();
    // array.size() is converted to unsigned before the range check; with sizes 2..4, a
    // five-element array is rejected here.
    if (!value->isArray() || !sizeRange.contains(static_cast<unsigned int>(array.size())))
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    // Stops at the first non-boolean element and does not report its index.
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i)->isBoolean())
            return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    }
    return result(XmlRpcRequestValidatorResult::RequestOk);
}

const XmlRpcRequestParamValidatorBooleanArray* XmlRpcRequestParamValidatorBooleanArray::empty()
{
    static const XmlRpcRequestParamValidatorBooleanArray instance(
        kbx::Range<unsigned int>(0, std::numeric_limits<unsigned int>::max()), _unnamed);
    return &instance;
}

QString XmlRpcRequestParamValidatorBooleanArray::toPlainText() const
{
    return QStringLiteral("boolean array ") + name() + QLatin1Char('\n') + limitLines(QStringLiteral("\n"));
}

QString XmlRpcRequestParamValidatorBooleanArray::shortToHtml() const
{
    // The type label and name are followed directly by the full long HTML form.
    return QStringLiteral("boolean array ") + name() + longToHtml();
}

QString XmlRpcRequestParamValidatorBooleanArray::longToHtml() const
{
    return DocumentationText::italic(name()) + QStringLiteral("<br>") + limitLines(QStringLiteral("<br>"));
}

QString XmlRpcRequestParamValidatorBooleanArray::limitLines(const QString& lineEnd) const
{
    return DocumentationText::sizeLines(sizeRange.getLower(), sizeRange.getUpper(), lineEnd) + lineEnd;
}

} // namespace HttpCommunication
