/*
 * Declares the date-time value: a QDateTime held by the scalar base class, answering isDateTime
 * and toDateTime with itself; other typed views keep their empty defaults.
 */
#pragma once

#include "xmlrpc/XmlRpcScalarValue.h"
#include <QDateTime>

namespace HttpCommunication {

class XmlRpcValueDateTime : public XmlRpcScalarValue<XmlRpcValueDateTime, QDateTime>
{
public:
    explicit XmlRpcValueDateTime(const QDateTime& value) : XmlRpcScalarValue(value) {}

    using XmlRpcScalarValue::operator=;

    bool isDateTime() const override { return true; }
    const XmlRpcValueDateTime* toDateTime() const override { return this; }
    QString valueString() const override;

    static const QString& staticTypeString();
};

} // namespace HttpCommunication
