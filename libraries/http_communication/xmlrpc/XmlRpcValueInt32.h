#pragma once

#include "xmlrpc/XmlRpcScalarValue.h"

namespace HttpCommunication {

class XmlRpcValueInt32 : public XmlRpcScalarValue<XmlRpcValueInt32, qint32>
{
public:
    explicit XmlRpcValueInt32(qint32 value) : XmlRpcScalarValue(value) {}

    // Stores the value truncated toward zero (saturated to the 32-bit range).
    XmlRpcValueInt32& operator=(double value);

    bool isInt32() const override { return true; }
    const XmlRpcValueInt32* toInt32() const override { return this; }
    QString valueString() const override;

    static const QString& staticTypeString();
};

} // namespace HttpCommunication
