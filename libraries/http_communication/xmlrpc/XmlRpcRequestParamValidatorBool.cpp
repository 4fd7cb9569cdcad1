/*
 * Validates a parameter that must be an XML-RPC boolean and describes it as plain text or HTML;
 * only the type is checked, so any boolean value passes.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorBool.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcValue.h"
#include "xmlrpc/XmlRpcValueBool.h"

namespace HttpCommunication {

XmlRpcRequestParamValidatorBool::XmlRpcRequestParamValidatorBool(const QString& name)
    : XmlRpcRequestParamValidator(name)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorBool::clone() const
{
    return new XmlRpcRequestParamValidatorBool(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorBool::validate(const XmlRpcValue* value) const
{
    // No value check follows: true and false both yield RequestOk, while an Int32 0 or 1 is still
    // a wrong type.
    return result(value->isBoolean() ? XmlRpcRequestValidatorResult::RequestOk
                                     : XmlRpcRequestValidatorResult::InvalidParameterType);
}

const XmlRpcRequestParamValidatorBool* XmlRpcRequestParamValidatorBool::empty()
{
    // Function-local static, built once on the first call and shared by all callers through the
    // returned pointer.
    static const XmlRpcRequestParamValidatorBool instance(_unnamed);
    return &instance;
}

QString XmlRpcRequestParamValidatorBool::toPlainText() const
{
    return QStringLiteral("boolean ") + name() + QStringLiteral(" : ");
}

QString XmlRpcRequestParamValidatorBool::shortToHtml() const
{
    return DocumentationText::typedName(XmlRpcValueBool::staticTypeString(), name());
}

QString XmlRpcRequestParamValidatorBool::longToHtml() const
{
    return DocumentationText::italic(name()) + QStringLiteral("<br>A boolean<br>");
}

} // namespace HttpCommunication
