#pragma once

#include "xmlrpc/RegExpValidator.h"
#include "xmlrpc/XmlRpcRequestParamValidator.h"

namespace HttpCommunication {

// Accepts a String whose whole text matches a regular expression.
class XmlRpcRequestParamValidatorString : public XmlRpcRequestParamValidator
{
public:
    XmlRpcRequestParamValidatorString(const QString& name, const RegExp& regExp);

    XmlRpcRequestParamValidator* clone() const override;
    bool isStringValidator() const override { return true; }
    const XmlRpcRequestParamValidatorString* toStringValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    // The display name of the accepted values.
    const QString& acceptedText() const { return accepted; }

    static const XmlRpcRequestParamValidatorString* empty();

private:
    RegExpValidator regExpValidator;
    QString accepted;
};

} // namespace HttpCommunication
