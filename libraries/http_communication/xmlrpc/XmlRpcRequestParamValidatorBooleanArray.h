#pragma once

#include "kbx/Range.h"
#include "xmlrpc/XmlRpcRequestParamValidator.h"

namespace HttpCommunication {

// Accepts an array of booleans whose element count lies within sizes. A count
// outside the range is reported as a wrong type.
class XmlRpcRequestParamValidatorBooleanArray : public XmlRpcRequestParamValidator
{
public:
    XmlRpcRequestParamValidatorBooleanArray(const kbx::Range<unsigned int>& sizes, const QString& name);

    XmlRpcRequestParamValidator* clone() const override;
    bool isBooleanArrayValidator() const override { return true; }
    const XmlRpcRequestParamValidatorBooleanArray* toBooleanArrayValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    static const XmlRpcRequestParamValidatorBooleanArray* empty();

private:
    // The size bounds, one line each, and an empty line.
    QString limitLines(const QString& lineEnd) const;

    kbx::Range<unsigned int> sizeRange;
};

} // namespace HttpCommunication
