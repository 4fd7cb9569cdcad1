/*
 * Declares the double range validator; its bounds are fixed at construction and exposed read-only
 * through minimum and maximum.
 */
#pragma once

#include "xmlrpc/XmlRpcRequestParamValidator.h"

namespace HttpCommunication {

// Accepts a Double or an Int32 whose value lies within min .. max (inclusive).
class XmlRpcRequestParamValidatorDouble : public XmlRpcRequestParamValidator
{
public:
    XmlRpcRequestParamValidatorDouble(const QString& name, double min, double max);
    // Same as the named constructor with _unnamed as the name; the shared empty instance is built
    // this way.
    XmlRpcRequestParamValidatorDouble(double min, double max);

    XmlRpcRequestParamValidator* clone() const override;
    bool isDoubleValidator() const override { return true; }
    const XmlRpcRequestParamValidatorDouble* toDoubleValidator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    double minimum() const { return min; }
    double maximum() const { return max; }

    static const XmlRpcRequestParamValidatorDouble* empty();

private:
    // Inclusive lower bound, stored as given to the constructor.
    double min;
    double max;
};

} // namespace HttpCommunication
