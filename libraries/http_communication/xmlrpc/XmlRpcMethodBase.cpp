/*
 * Holds a method's name, its optional owned validator and its result type name, checks requests
 * through that validator and renders the method's manual entry as plain text or HTML. Both
 * renderings take the parameter list from the validator, so a method without validator reads as
 * taking no parameters and accepts every call.
 */
#include "xmlrpc/XmlRpcMethodBase.h"

#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcRequestValidatorBase.h"

#include <QStringList>

namespace HttpCommunication {

XmlRpcMethodBase::XmlRpcMethodBase(const QString& name, XmlRpcRequestValidatorBase* validator,
                                   const QString& returnType)
    : methodName(name), validator(validator), resultType(returnType)
{
}

XmlRpcMethodBase::~XmlRpcMethodBase() = default;

XmlRpcRequestValidatorResult XmlRpcMethodBase::validate(const XmlRpcRequest* request) const
{
    // Without validator every request passes, reported as RequestOk at index 0; with one, request
    // must not be null because it is dereferenced.
    if (!validator)
        return XmlRpcRequestValidatorResult(XmlRpcRequestValidatorResult::RequestOk, 0);
    return validator->validateRequest(*request);
}

QString XmlRpcMethodBase::toPlainText() const
{
    const QString rule(80, QLatin1Char('/'));
    // For return type boolean, name setMode and parameters mode and optional speed, the synopsis
    // line reads boolean setMode(mode, [speed]), framed by two rules of 80 slashes.
    return rule + QStringLiteral("\n\n") + resultType + QLatin1Char(' ') + methodName + QLatin1Char('(')
           + parameterNames() + QStringLiteral(")\n\n") + (validator ? validator->description : QString())
           + QLatin1Char('\n') + rule + QLatin1Char('\n') + (validator ? validator->toPlainText() : QString());
}

QString XmlRpcMethodBase::toHtml(const QString& anchorPrefix) const
{
    // The anchor id prefix.name is the target of the links that the method set's HTML index
    // builds.
    QString html = QStringLiteral("<b><a id=\"") + anchorPrefix + QLatin1Char('.') + methodName
                   + QStringLiteral("\">Synopsis</a></b><br><br>"
                                    "<table border=\"0\" style=\"cellspacing: 0; cellpadding: 0;\">");
    // The row of the parameters is left open; the end of the table closes it.
    if (hasParameters())
        html += QStringLiteral("<tr><td>") + methodName + QStringLiteral("</td><td>(</td></tr><tr><td></td><td>")
                + validator->shortToHtml() + QStringLiteral(")</td><td>");
    else
        html += QStringLiteral("<tr><td>") + methodName + QStringLiteral("()</td></tr>");
    html += QStringLiteral("</table><br>");
    // hasParameters is true only with a validator, so the dereference below cannot meet a null
    // validator.
    if (hasParameters())
        html += QStringLiteral("<b>Arguments</b><br><br>") + validator->longToHtml() + QStringLiteral("<br>");
    return html + QStringLiteral("<b>Returns</b><br><br>") + resultType + QStringLiteral("<br>");
}

bool XmlRpcMethodBase::hasParameters() const
{
    return validator && validator->parameterValidators().size() > 0;
}

QString XmlRpcMethodBase::parameterNames() const
{
    QStringList names;
    const int count = validator ? validator->parameterValidators().size() : 0;
    for (int i = 0; i < count; ++i) {
        const XmlRpcRequestParamValidator* parameter = validator->parameterValidators().at(i);
        names << (parameter->isOptional() ? QLatin1Char('[') + parameter->name() + QLatin1Char(']')
                                          : parameter->name());
    }
    return names.join(QStringLiteral(", "));
}

} // namespace HttpCommunication
