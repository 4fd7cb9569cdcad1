/*
 * Implements the i4 value: a double assigned to it passes through truncateSaturated into the held
 * qint32, and valueString prints the plain decimal integer.
 */
#include "xmlrpc/XmlRpcValueInt32.h"

#include "kbx/TruncateSaturated.h"

namespace HttpCommunication {

XmlRpcValueInt32& XmlRpcValueInt32::operator=(double value)
{
    heldValue = kbx::truncateSaturated<qint32>(value);
    return *this;
}

QString XmlRpcValueInt32::valueString() const { return QString::number(heldValue); }

const QString& XmlRpcValueInt32::staticTypeString()
{
    static const QString tag = QStringLiteral("i4");
    return tag;
}

} // namespace HttpCommunication
