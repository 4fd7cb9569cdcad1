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

    bool valueIsInSpecificValues(int value) const;

private:
    std::vector<int> allowedValues;
    qint32 minCount;
    qint32 maxCount;
};

} // namespace HttpCommunication
