/*
 * Declares the Int32 range validator, which holds its bounds as qint32 so they compare to the
 * value without conversion.
 */
#pragma once

#include "xmlrpc/XmlRpcRequestParamValidator.h"

namespace HttpCommunication {

// Accepts an Int32 within min .. max (inclusive).
class XmlRpcRequestParamValidatorInt32 : public XmlRpcRequestParamValidator
{
public:
    XmlRpcRequestParamValidatorInt32(const QString& name, qint32 min, qint32 max);
    // Names the validator _unnamed; the shared empty instance is built this way.
    XmlRpcRequestParamValidatorInt32(qint32 min, qint32 max);

    XmlRpcRequestParamValidator* clone() const override;
    bool isInt32Validator() const override { return true; }
    const XmlRpcRequestParamValidatorInt32* toInt32Validator() const override { return this; }
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    // Inclusive bounds, returned as given to the constructor.
    qint32 minimum() const { return min; }
    qint32 maximum() const { return max; }

    static const XmlRpcRequestParamValidatorInt32* empty();

private:
    // Lower bound; a value equal to it passes.
    qint32 min;
    qint32 max;
};

} // namespace HttpCommunication
