/*
 * Declares the boolean value: a bool held by the scalar base class that answers isBoolean and
 * toBool itself and inherits the empty defaults for other views.
 */
#pragma once

#include "xmlrpc/XmlRpcScalarValue.h"

namespace HttpCommunication {

class XmlRpcValueBool : public XmlRpcScalarValue<XmlRpcValueBool, bool>
{
public:
    explicit XmlRpcValueBool(bool value) : XmlRpcScalarValue(value) {}

    using XmlRpcScalarValue::operator=;

    bool isBoolean() const override { return true; }
    const XmlRpcValueBool* toBool() const override { return this; }
    QString valueString() const override;

    static const QString& staticTypeString();
};

} // namespace HttpCommunication
