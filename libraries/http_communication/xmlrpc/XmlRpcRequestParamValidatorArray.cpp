/*
 * Checks an XML-RPC array parameter position by position against a list of element validators, and
 * renders that list as plain text or HTML documentation. validate checks the type first, then the
 * exact element count, then each element in order with the validator at the same index, and stops
 * at the first failure. The text forms recurse into the element validators through the list's
 * render, so nested arrays produce nested descriptions.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorArray.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcValueArray.h"

namespace HttpCommunication {

XmlRpcRequestParamValidatorArray::XmlRpcRequestParamValidatorArray(const QString& name)
    : XmlRpcRequestParamValidator(name)
{
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorArray::clone() const
{
    // Returns a new heap object built by the copy constructor from this one, so the copy carries
    // the same name and element validator list.
    return new XmlRpcRequestParamValidatorArray(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorArray::validate(const XmlRpcValue* value) const
{
    if (!value->isArray())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    const XmlRpcValueArray& array = *value->toArray();
    // The count must match exactly: with two element validators, a three-element array fails here
    // before any element is inspected.
    if (array.size() != elementValidators.size())
        return result(XmlRpcRequestValidatorResult::InvalidParameterSize);
    for (int i = 0; i < array.size(); ++i) {
        const XmlRpcRequestValidatorResult element = elementValidators.at(i)->validate(array.at(i));
        if (element.status != XmlRpcRequestValidatorResult::RequestOk)
            return result(element.status, i);
    }
    return result(XmlRpcRequestValidatorResult::RequestOk);
}

const XmlRpcRequestParamValidatorArray* XmlRpcRequestParamValidatorArray::empty()
{
    // The shared instance has no element validators, so it accepts only an empty array.
    static const XmlRpcRequestParamValidatorArray instance(_unnamed);
    return &instance;
}

QString XmlRpcRequestParamValidatorArray::toPlainText() const
{
    return QStringLiteral("array ") + name() + QLatin1Char('[') + QString::number(size()) + QStringLiteral("]\n[\n")
           + elementValidators.render(&XmlRpcRequestParamValidator::toPlainText, QStringLiteral("\t"),
                                      QStringLiteral("\n"))
           + QStringLiteral("]\n");
}

QString XmlRpcRequestParamValidatorArray::shortToHtml() const
{
    return DocumentationText::typedName(XmlRpcValueArray::staticTypeString(), name());
}

QString XmlRpcRequestParamValidatorArray::longToHtml() const
{
    return DocumentationText::italic(name()) + QStringLiteral("<br>size: ") + QString::number(size())
           + QStringLiteral("<br>elements:<br>")
           + DocumentationText::indented(
               elementValidators.render(&XmlRpcRequestParamValidator::longToHtml, QString(), QStringLiteral("<br>")));
}

} // namespace HttpCommunication
