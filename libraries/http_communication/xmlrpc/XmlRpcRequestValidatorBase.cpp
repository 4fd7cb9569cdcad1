/*
 * Checks a method call against a positional list of parameter validators and renders that list as
 * documentation. validateRequest first compares the parameter count with the number of validators,
 * allowing the optionalCount last ones to be absent. It then validates each given parameter
 * against the validator at its position. The optional add methods mark every validator they append
 * and raise optionalCount, so they must follow the required ones for the count check to mean
 * trailing parameters.
 */
#include "xmlrpc/XmlRpcRequestValidatorBase.h"

#include "logging/LogText.h"
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcValue.h"

#include <QDebug>

namespace HttpCommunication {

namespace {

// An info line without source context, in the category of every other line.
QDebug validationLog()
{
    return QMessageLogger(nullptr, 0, nullptr, "default").info();
}

} // namespace

XmlRpcRequestValidatorResult XmlRpcRequestValidatorBase::validateRequest(const XmlRpcRequest& request) const
{
    const XmlRpcParameterSet& parameters = request.parameterSet();
    const int count = parameters.size();
    // For example, with 3 validators of which 1 is optional, 4 parameters fail here, 1 parameter
    // fails the next check, and 2 or 3 parameters go on to per-parameter validation.
    if (count > paramValidators.size()) {
        logFailure(request, "failed validation because it has too many parameters");
        // Count failures report index 0, because no single parameter is at fault.
        return XmlRpcRequestValidatorResult(XmlRpcRequestValidatorResult::TooManyParameters, 0);
    }
    if (count < paramValidators.size() - optionalCount) {
        logFailure(request, "failed validation because a parameter is missing");
        return XmlRpcRequestValidatorResult(XmlRpcRequestValidatorResult::MissingParameter, 0);
    }
    // Only the given parameters are checked; absent optional ones have no value to validate.
    for (int n = 0; n < count; ++n) {
        const XmlRpcValue* value = parameters.at(n)->value();
        const XmlRpcRequestValidatorResult result = paramValidators.at(n)->validate(value);
        if (result.status != XmlRpcRequestValidatorResult::RequestOk) {
            validationLog() << "xmlrpc request" << logging::LogText::quoted(request.methodName())
                            << "failed validation for parameter" << n << "with value"
                            << logging::LogText::quoted(value->valueString());
            // The position n replaces whatever index the parameter validator reported. The caller
            // learns which argument failed, but not which element inside it.
            return XmlRpcRequestValidatorResult(result.status, n);
        }
    }
    return XmlRpcRequestValidatorResult(XmlRpcRequestValidatorResult::RequestOk, 0);
}

void XmlRpcRequestValidatorBase::addParamValidator(XmlRpcRequestParamValidator* validator, int count)
{
    paramValidators.append(validator, count);
}

void XmlRpcRequestValidatorBase::addParamValidator(XmlRpcRequestParamValidator* validator, const QString& text,
                                                   int count)
{
    // A null validator gets no comment, but is still passed on to the list.
    if (validator)
        validator->setComment(text);
    addParamValidator(validator, count);
}

void XmlRpcRequestValidatorBase::addOptionalParamValidator(XmlRpcRequestParamValidator* validator, int count)
{
    // Each validator that append reports as added is marked optional and counted once in
    // optionalCount.
    for (XmlRpcRequestParamValidator* appended : paramValidators.append(validator, count)) {
        appended->setOptional(true);
        ++optionalCount;
    }
}

void XmlRpcRequestValidatorBase::addOptionalParamValidator(XmlRpcRequestParamValidator* validator,
                                                           const QString& text, int count)
{
    if (validator)
        validator->setComment(text);
    addOptionalParamValidator(validator, count);
}

QString XmlRpcRequestValidatorBase::toPlainText() const
{
    // Each parameter's text is followed by a newline, and description is not part of the output.
    return paramValidators.render(&XmlRpcRequestParamValidator::toPlainText, QString(), QStringLiteral("\n"));
}

QString XmlRpcRequestValidatorBase::shortToHtml() const
{
    return paramValidators.render(&XmlRpcRequestParamValidator::shortToHtml, QString(), QStringLiteral("<br>"));
}

QString XmlRpcRequestValidatorBase::longToHtml() const
{
    return paramValidators.render(&XmlRpcRequestParamValidator::longToHtml, QString(), QStringLiteral("<br>"));
}

void XmlRpcRequestValidatorBase::logFailure(const XmlRpcRequest& request, const char* text) const
{
    validationLog() << "xmlrpc request" << logging::LogText::quoted(request.methodName()) << text;
}

} // namespace HttpCommunication
