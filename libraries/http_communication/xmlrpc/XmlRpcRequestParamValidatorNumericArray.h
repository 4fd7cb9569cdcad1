#pragma once

#include "kbx/Range.h"
#include "xmlrpc/XmlRpcRequestParamValidator.h"

namespace HttpCommunication {

// Accepts an array of sizeMin .. sizeMax Int32 or Double elements, each within
// valueMin .. valueMax (all inclusive).
class XmlRpcRequestParamValidatorNumericArray : public XmlRpcRequestParamValidator
{
public:
    XmlRpcRequestParamValidatorNumericArray(const QString& name, qint32 sizeMin, qint32 sizeMax, double valueMin,
                                            double valueMax);
    // Each size bound is taken as a 32-bit signed number.
    XmlRpcRequestParamValidatorNumericArray(const kbx::Range<unsigned int>& sizes, const kbx::Range<double>& values,
                                            const QString& name);
    // Any size from 0 on.
    XmlRpcRequestParamValidatorNumericArray(const kbx::Range<double>& values, const QString& name);

    XmlRpcRequestParamValidator* clone() const override;
    bool isNumericArrayValidator() const override { return true; }
    const XmlRpcRequestParamValidatorNumericArray* toNumericArrayValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    static const XmlRpcRequestParamValidatorNumericArray* empty();

private:
    // The size and value bounds, one line each, and an empty line.
    QString limitLines(const QString& lineEnd) const;

    qint32 sizeMin;
    qint32 sizeMax;
    double valueMin;
    double valueMax;
};

} // namespace HttpCommunication
