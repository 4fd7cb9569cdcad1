/*
 * Declares the boolean validator, which overrides the base's kind query and typed cast so callers
 * can ask for it by kind and get a typed pointer.
 */
#pragma once

#include "xmlrpc/XmlRpcRequestParamValidator.h"

namespace HttpCommunication {

// Accepts any boolean.
class XmlRpcRequestParamValidatorBool : public XmlRpcRequestParamValidator
{
public:
    explicit XmlRpcRequestParamValidatorBool(const QString& name);

    XmlRpcRequestParamValidator* clone() const override;
    bool isBoolValidator() const override { return true; }
    // Returns this object itself, so the pointer lives only as long as the validator does.
    const XmlRpcRequestParamValidatorBool* toBoolValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    static const XmlRpcRequestParamValidatorBool* empty();
};

} // namespace HttpCommunication
