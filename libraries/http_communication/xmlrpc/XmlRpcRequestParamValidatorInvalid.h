#pragma once

#include "xmlrpc/XmlRpcRequestParamValidator.h"

namespace HttpCommunication {

// What a container validator answers for a position or name it lacks; always
// answers UnknownError. There is one instance, never added to a container.
class XmlRpcRequestParamValidatorInvalid : public XmlRpcRequestParamValidator
{
public:
    // Null: the invalid validator is never copied.
    XmlRpcRequestParamValidator* clone() const override { return nullptr; }
    bool isInvalidValidator() const override { return true; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override { return QStringLiteral("invalid"); }
    QString shortToHtml() const override { return QString(); }
    QString longToHtml() const override { return QString(); }

    static const XmlRpcRequestParamValidatorInvalid& getUniqueInstance();

private:
    XmlRpcRequestParamValidatorInvalid() : XmlRpcRequestParamValidator(_unnamed) {}
};

} // namespace HttpCommunication
