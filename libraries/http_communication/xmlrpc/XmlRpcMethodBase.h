#pragma once

#include "xmlrpc/XmlRpcRequestValidatorResult.h"

#include <QString>
#include <memory>

namespace HttpCommunication {

class XmlRpcRequest;
class XmlRpcRequestValidatorBase;
class XmlRpcResponse;

// A named XML-RPC method: the check of its parameters and the code that
// answers it. Several methods may share a name; the server runs the first
// whose validator accepts a call.
class XmlRpcMethodBase
{
public:
    // Takes ownership of validator, which may be null: the method then accepts any parameters.
    // returnType is the XML tag of the result type ("boolean", "i4", ...).
    XmlRpcMethodBase(const QString& name, XmlRpcRequestValidatorBase* validator, const QString& returnType);
    virtual ~XmlRpcMethodBase();
    XmlRpcMethodBase(const XmlRpcMethodBase&) = delete;
    XmlRpcMethodBase& operator=(const XmlRpcMethodBase&) = delete;

    // A new response owned by the caller.
    virtual XmlRpcResponse* execute(const XmlRpcRequest* request) const = 0;

    XmlRpcRequestValidatorResult validate(const XmlRpcRequest* request) const;

    const QString& name() const { return methodName; }
    // Null for a method without validator.
    const XmlRpcRequestValidatorBase* requestValidator() const { return validator.get(); }
    const QString& returnType() const { return resultType; }

    // The manual entry of the method: a block with its synopsis and the
    // validator's description and parameters.
    QString toPlainText() const;
    // The HTML entry of the method under the anchor anchorPrefix.name: its
    // synopsis, arguments and return type.
    QString toHtml(const QString& anchorPrefix) const;

private:
    bool hasParameters() const;
    // The parameter names joined by ", ", optional ones in square brackets.
    QString parameterNames() const;

    QString methodName;
    std::unique_ptr<XmlRpcRequestValidatorBase> validator;
    QString resultType;
};

} // namespace HttpCommunication
