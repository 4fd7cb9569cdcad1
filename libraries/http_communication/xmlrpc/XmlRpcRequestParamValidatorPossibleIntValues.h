#pragma once

#include "xmlrpc/XmlRpcRequestParamValidator.h"

#include <vector>

namespace HttpCommunication {

// Accepts an array of minCount .. maxCount Int32 elements, each one of the
// allowed values.
class XmlRpcRequestParamValidatorPossibleIntValues : public XmlRpcRequestParamValidator
{
public:
    XmlRpcRequestParamValidatorPossibleIntValues(const std::vector<int>& allowedValues, qint32 minCount,
                                                 qint32 maxCount, const QString& name);

    XmlRpcRequestParamValidator* clone() const override;
    XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const override;
    QString toPlainText() const override;
    QString shortToHtml() const override;
    QString longToHtml() const override;

    bool valueIsInSpecificValues(int value) const;

private:
    // opening, the allowed values each followed by a comma, less the last
    // character, then "]" and lineEnd.
    QString allowedValuesLine(const char* opening, const QString& lineEnd) const;

    std::vector<int> allowedValues;
    qint32 minCount;
    qint32 maxCount;
};

} // namespace HttpCommunication
