#pragma once

#include "xmlrpc/XmlRpcRequestValidatorResult.h"

#include <QString>

namespace HttpCommunication {

class XmlRpcValue;
class XmlRpcRequestParamValidatorInt32;
class XmlRpcRequestParamValidatorBool;
class XmlRpcRequestParamValidatorString;
class XmlRpcRequestParamValidatorDouble;
class XmlRpcRequestParamValidatorNumericValue;
class XmlRpcRequestParamValidatorArray;
class XmlRpcRequestParamValidatorNumericArray;
class XmlRpcRequestParamValidatorBooleanArray;
class XmlRpcRequestParamValidatorStruct;
class XmlRpcRequestParamValidatorXor;

// Checks one parameter value against an expected type and a constraint.
// validate() is a pure function of the settings and the value: it changes,
// logs and throws nothing. A conversion to another class answers that class's
// shared empty() instance, never a null pointer.
class XmlRpcRequestParamValidator
{
public:
    virtual ~XmlRpcRequestParamValidator() = default;

    const QString& name() const { return validatorName; }
    const QString& comment() const { return validatorComment; }
    void setComment(const QString& comment) { validatorComment = comment; }
    bool isOptional() const { return optional; }
    void setOptional(bool isOptional) { optional = isOptional; }

    // A new, independent validator with the same name and settings.
    virtual XmlRpcRequestParamValidator* clone() const = 0;

    virtual bool isInvalidValidator() const { return false; }
    virtual bool isArrayValidator() const { return false; }
    virtual bool isNumericArrayValidator() const { return false; }
    virtual bool isBooleanArrayValidator() const { return false; }
    virtual bool isStructValidator() const { return false; }
    virtual bool isInt32Validator() const { return false; }
    virtual bool isBoolValidator() const { return false; }
    virtual bool isStringValidator() const { return false; }
    virtual bool isDoubleValidator() const { return false; }
    virtual bool isNumericValueValidator() const { return false; }
    virtual bool isDateTimeValidator() const { return false; }
    virtual bool isBase64Validator() const { return false; }
    virtual bool isXorValidator() const { return false; }

    // Borrowed pointers.
    virtual const XmlRpcRequestParamValidatorInt32* toInt32Validator() const;
    virtual const XmlRpcRequestParamValidatorBool* toBoolValidator() const;
    virtual const XmlRpcRequestParamValidatorString* toStringValidator() const;
    virtual const XmlRpcRequestParamValidatorDouble* toDoubleValidator() const;
    virtual const XmlRpcRequestParamValidatorNumericValue* toNumericValueValidator() const;
    virtual const XmlRpcRequestParamValidatorArray* toArrayValidator() const;
    virtual const XmlRpcRequestParamValidatorNumericArray* toNumericArrayValidator() const;
    virtual const XmlRpcRequestParamValidatorBooleanArray* toBooleanArrayValidator() const;
    virtual const XmlRpcRequestParamValidatorStruct* toStructValidator() const;
    virtual const XmlRpcRequestParamValidatorXor* toXorValidator() const;

    virtual XmlRpcRequestValidatorResult validate(const XmlRpcValue* value) const = 0;

    // The documentation of the parameter: a plain-text description, and the
    // short and long HTML forms of a method's synopsis and argument list.
    virtual QString toPlainText() const = 0;
    virtual QString shortToHtml() const = 0;
    virtual QString longToHtml() const = 0;

    // The name of validators built without one.
    static const QString _unnamed;

protected:
    explicit XmlRpcRequestParamValidator(const QString& name) : validatorName(name) {}
    XmlRpcRequestParamValidator(const XmlRpcRequestParamValidator&) = default;
    XmlRpcRequestParamValidator& operator=(const XmlRpcRequestParamValidator&) = delete;

    static XmlRpcRequestValidatorResult result(XmlRpcRequestValidatorResult::Status status, int index = 0)
    {
        return XmlRpcRequestValidatorResult(status, index);
    }

private:
    QString validatorName;
    QString validatorComment;
    bool optional = false;
};

} // namespace HttpCommunication
