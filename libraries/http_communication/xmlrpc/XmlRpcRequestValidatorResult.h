#pragma once

#include <QString>

namespace HttpCommunication {

// The answer of a validator: a status and the position of the element or
// parameter at which validation failed (0 when none applies).
class XmlRpcRequestValidatorResult
{
public:
    enum Status {
        RequestOk = 0,
        TooManyParameters = 1,
        MissingParameter = 2,
        InvalidParameterType = 3,
        InvalidParameterSize = 4,
        InvalidParameterValue = 5,
        UnknownError = 6,
    };

    XmlRpcRequestValidatorResult(Status status, int index) : status(status), index(index) {}
    virtual ~XmlRpcRequestValidatorResult() = default;

    QString statusMessage() const;

    Status status;
    int index;
};

} // namespace HttpCommunication
