/*
 * Declares the numeric value validator, which has only a named constructor and exposes its
 * inclusive bounds through minimum and maximum.
 */
#pragma once

#include "xmlrpc/XmlRpcRequestParamValidator.h"

namespace HttpCommunication {

// Accepts an Int32 or a Double whose value lies within min .. max (inclusive).
class XmlRpcRequestParamValidatorNumericValue : public XmlRpcRequestParamValidator
{
public:
    // min and max are stored as given, and a value equal to either one counts as inside the range.
    XmlRpcRequestParamValidatorNumericValue(const QString& name, double min, double max);

    XmlRpcRequestParamValidator* clone() const override;
    bool isNumericValueValidator() const override { return true; }
    const XmlRpcRequestParamValidatorNumericValue* toNumericValueValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    double minimum() const { return min; }
    double maximum() const { return max; }

    static const XmlRpcRequestParamValidatorNumericValue* empty();

private:
    // Inclusive lower bound, used by validate and by the text forms.
    double min;
    double max;
};

} // namespace HttpCommunication
