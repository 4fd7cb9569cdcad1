#pragma once

#include "xmlrpc/XmlRpcParamValidatorList.h"

namespace HttpCommunication {

class XmlRpcRequest;

// Checks a whole method call: the number of parameters, and each parameter
// against the parameter validator of its position. Failures are logged at
// info level with the method name.
class XmlRpcRequestValidatorBase
{
public:
    XmlRpcRequestValidatorBase() = default;
    virtual ~XmlRpcRequestValidatorBase() = default;
    XmlRpcRequestValidatorBase(const XmlRpcRequestValidatorBase&) = delete;
    XmlRpcRequestValidatorBase& operator=(const XmlRpcRequestValidatorBase&) = delete;

    virtual XmlRpcRequestValidatorResult validateRequest(const XmlRpcRequest& request) const;

    // The documentation of the parameters, one after the other in order; the
    // description is not part of it.
    virtual QString toPlainText() const;
    virtual QString shortToHtml() const;
    virtual QString longToHtml() const;

    // Appends count - 1 clones of validator and then validator itself, taken over.
    void addParamValidator(XmlRpcRequestParamValidator* validator, int count = 1);
    void addParamValidator(XmlRpcRequestParamValidator* validator, const QString& text, int count = 1);
    // As addParamValidator, for trailing parameters that a call may leave out.
    void addOptionalParamValidator(XmlRpcRequestParamValidator* validator, int count = 1);
    void addOptionalParamValidator(XmlRpcRequestParamValidator* validator, const QString& text, int count = 1);
    // Deletes the parameter validators; optionalCount and description stay.
    void clear() { paramValidators.clear(); }

    const XmlRpcParamValidatorList& parameterValidators() const { return paramValidators; }
    int getOptionalCount() const { return optionalCount; }

    QString description;

private:
    void logFailure(const XmlRpcRequest& request, const char* text) const;

    XmlRpcParamValidatorList paramValidators;
    qint32 optionalCount = 0;
};

} // namespace HttpCommunication
