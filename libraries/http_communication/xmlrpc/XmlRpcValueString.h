/*
 * Declares the string value: a QString held by the scalar base class, answering isString and
 * toString with itself; other typed views keep their empty defaults.
 */
#pragma once

#include "xmlrpc/XmlRpcScalarValue.h"

namespace HttpCommunication {

class XmlRpcValueString : public XmlRpcScalarValue<XmlRpcValueString, QString>
{
public:
    explicit XmlRpcValueString(const QString& value) : XmlRpcScalarValue(value) {}

    using XmlRpcScalarValue::operator=;

    bool isString() const override { return true; }
    const XmlRpcValueString* toString() const override { return this; }
    QString valueString() const override;

    static const QString& staticTypeString();
};

} // namespace HttpCommunication
