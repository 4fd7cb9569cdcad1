#pragma once

#include "xmlrpc/XmlRpcScalarValue.h"

namespace HttpCommunication {

class XmlRpcValueDouble : public XmlRpcScalarValue<XmlRpcValueDouble, double>
{
public:
    explicit XmlRpcValueDouble(double value) : XmlRpcScalarValue(value) {}

    using XmlRpcScalarValue::operator=;

    bool isDouble() const override { return true; }
    const XmlRpcValueDouble* toDouble() const override { return this; }
    QString valueString() const override;

    static const QString& staticTypeString();
};

} // namespace HttpCommunication
