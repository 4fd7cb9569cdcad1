/*
 * Validates a string parameter by matching it against a regular expression wrapper, and documents
 * it with that expression's name. The name is copied into accepted at construction, so the text
 * and HTML forms read that copy rather than the expression itself.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorString.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcValueString.h"

namespace HttpCommunication {

XmlRpcRequestParamValidatorString::XmlRpcRequestParamValidatorString(const QString& name, const RegExp& regExp)
    : XmlRpcRequestParamValidator(name), regExpValidator(regExp), accepted(regExp.name)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorString::clone() const
{
    return new XmlRpcRequestParamValidatorString(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorString::validate(const XmlRpcValue* value) const
{
    if (!value->isString())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    // Only strings reach the matcher; a non-string fails on type before any match is tried.
    return result(regExpValidator.validate(value->toString()->value())
                      ? XmlRpcRequestValidatorResult::RequestOk
                      : XmlRpcRequestValidatorResult::InvalidParameterValue);
}

const XmlRpcRequestParamValidatorString* XmlRpcRequestParamValidatorString::empty()
{
    // Built from RegExp::everything() under the name _unnamed and shared by all callers.
    static const XmlRpcRequestParamValidatorString instance(_unnamed, RegExp::everything());
    return &instance;
}

QString XmlRpcRequestParamValidatorString::toPlainText() const
{
    return QStringLiteral("string ") + name() + QStringLiteral("\naccepted: ") + accepted + QLatin1Char('\n');
}

QString XmlRpcRequestParamValidatorString::shortToHtml() const
{
    return DocumentationText::typedName(XmlRpcValueString::staticTypeString(), name());
}

QString XmlRpcRequestParamValidatorString::longToHtml() const
{
    return DocumentationText::italic(name()) + QStringLiteral("<br>accepted: ") + accepted + QStringLiteral("<br>");
}

} // namespace HttpCommunication
