/*
 * Declares the base64 value: bytes held by the scalar base class, answering isBase64 and toBase64
 * with itself while every other typed view keeps the empty default.
 */
#pragma once

#include "xmlrpc/XmlRpcScalarValue.h"
#include <QByteArray>

namespace HttpCommunication {

class XmlRpcValueBase64 : public XmlRpcScalarValue<XmlRpcValueBase64, QByteArray>
{
public:
    explicit XmlRpcValueBase64(const QByteArray& value) : XmlRpcScalarValue(value) {}

    using XmlRpcScalarValue::operator=;

    bool isBase64() const override { return true; }
    const XmlRpcValueBase64* toBase64() const override { return this; }
    QString valueString() const override;

    static const QString& staticTypeString();
};

} // namespace HttpCommunication
