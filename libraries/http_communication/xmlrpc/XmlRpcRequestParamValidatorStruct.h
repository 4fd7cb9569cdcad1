#pragma once

#include "xmlrpc/XmlRpcRequestParamValidator.h"

#include <map>
#include <memory>

namespace HttpCommunication {

// Accepts a struct with exactly the members that have a validator, each
// accepted by its validator.
class XmlRpcRequestParamValidatorStruct : public XmlRpcRequestParamValidator
{
public:
    explicit XmlRpcRequestParamValidatorStruct(const QString& name);
    XmlRpcRequestParamValidatorStruct(const XmlRpcRequestParamValidatorStruct& other);

    XmlRpcRequestParamValidator* clone() const override;
    bool isStructValidator() const override { return true; }
    const XmlRpcRequestParamValidatorStruct* toStructValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    // Takes over validator; a member that already has one keeps it, the given
    // one is deleted and the answer is false.
    bool insert(const QString& name, XmlRpcRequestParamValidator* validator);
    using XmlRpcRequestParamValidator::name;
    // The i-th member name in name order, or the empty text.
    const QString& name(int i) const;
    // The member's validator, or the unique invalid validator.
    const XmlRpcRequestParamValidator* validator(int i) const;
    const XmlRpcRequestParamValidator* validator(const QString& name) const;
    int size() const { return static_cast<int>(memberValidators.size()); }

    static const XmlRpcRequestParamValidatorStruct* empty();

private:
    using Members = std::map<QString, std::unique_ptr<XmlRpcRequestParamValidator>>;

    Members::const_iterator member(int i) const;
    // Each member validator's text, in name order, between before and after.
    QString renderMembers(QString (XmlRpcRequestParamValidator::*text)() const, const QString& before,
                          const QString& after) const;

    Members memberValidators;
};

} // namespace HttpCommunication
