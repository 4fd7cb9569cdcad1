#pragma once

#include "xmlrpc/XmlRpcParamValidatorList.h"

namespace HttpCommunication {

// Accepts an array with one element per element validator, each accepted by
// the validator of its position.
class XmlRpcRequestParamValidatorArray : public XmlRpcRequestParamValidator
{
public:
    explicit XmlRpcRequestParamValidatorArray(const QString& name);

    XmlRpcRequestParamValidator* clone() const override;
    bool isArrayValidator() const override { return true; }
    const XmlRpcRequestParamValidatorArray* toArrayValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    // Appends count - 1 clones of validator, then validator itself (taken over).
    void append(XmlRpcRequestParamValidator* validator, int count = 1) { elementValidators.append(validator, count); }
    const XmlRpcRequestParamValidator* at(int i) const { return elementValidators.at(i); }
    int size() const { return elementValidators.size(); }
    void clear() { elementValidators.clear(); }

    static const XmlRpcRequestParamValidatorArray* empty();

private:
    XmlRpcParamValidatorList elementValidators;
};

} // namespace HttpCommunication
