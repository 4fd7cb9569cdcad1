#pragma once

#include <QString>

namespace HttpCommunication {

class XmlRpcValueInt32;
class XmlRpcValueBool;
class XmlRpcValueString;
class XmlRpcValueDouble;
class XmlRpcValueDateTime;
class XmlRpcValueBase64;
class XmlRpcValueArray;
class XmlRpcValueStruct;

// Root of the XML-RPC value family. A typed view of a value of another type is
// the shared, read-only empty() object of the asked class, never a null pointer,
// so callers can read any value without checking its type first.
class XmlRpcValue
{
public:
    virtual ~XmlRpcValue() = default;

    // A deep copy owned by the caller.
    virtual XmlRpcValue* clone() const = 0;

    virtual bool isInvalid() const { return false; }
    virtual bool isArray() const { return false; }
    virtual bool isStruct() const { return false; }
    virtual bool isInt32() const { return false; }
    virtual bool isBoolean() const { return false; }
    virtual bool isString() const { return false; }
    virtual bool isDouble() const { return false; }
    virtual bool isDateTime() const { return false; }
    virtual bool isBase64() const { return false; }

    // Borrowed pointers: never modified or deleted by the caller.
    virtual const XmlRpcValueInt32* toInt32() const;
    virtual const XmlRpcValueBool* toBool() const;
    virtual const XmlRpcValueString* toString() const;
    virtual const XmlRpcValueDouble* toDouble() const;
    virtual const XmlRpcValueDateTime* toDateTime() const;
    virtual const XmlRpcValueBase64* toBase64() const;
    virtual const XmlRpcValueArray* toArray() const;
    virtual const XmlRpcValueStruct* toStruct() const;

    // The XML tag of the type.
    virtual const QString& typeString() const { return emptyString(); }
    // The text form of the value, as written in XML and in log lines.
    virtual QString valueString() const { return QString(); }

    static const QString& emptyString();

protected:
    XmlRpcValue() = default;
    XmlRpcValue(const XmlRpcValue&) = default;
    XmlRpcValue& operator=(const XmlRpcValue&) = default;
};

} // namespace HttpCommunication
