#pragma once

#include "xmlrpc/XmlRpcParamValidatorList.h"

namespace HttpCommunication {

// Accepts a value that one of its alternatives accepts.
class XmlRpcRequestParamValidatorXor : public XmlRpcRequestParamValidator
{
public:
    explicit XmlRpcRequestParamValidatorXor(const QString& name);

    XmlRpcRequestParamValidator* clone() const override;
    bool isXorValidator() const override { return true; }
    const XmlRpcRequestParamValidatorXor* toXorValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    // Takes over validator.
    void append(XmlRpcRequestParamValidator* validator) { alternatives.append(validator); }
    const XmlRpcRequestParamValidator* at(int i) const { return alternatives.at(i); }
    int size() const { return alternatives.size(); }
    void clear() { alternatives.clear(); }

    // Any integer or double; new, owned by the caller.
    static XmlRpcRequestParamValidatorXor* createNumericParamValidator(const QString& name);
    // An integer or a double within min .. max; the integer alternative takes
    // the bounds truncated toward zero.
    static XmlRpcRequestParamValidatorXor* createNumericParamValidator(const QString& name, double min, double max);

    static const XmlRpcRequestParamValidatorXor* empty();

private:
    XmlRpcParamValidatorList alternatives;
};

} // namespace HttpCommunication
