/*
 * Gives the held text unchanged, without quotes or escaping, under the tag string.
 */
#include "xmlrpc/XmlRpcValueString.h"

namespace HttpCommunication {

QString XmlRpcValueString::valueString() const { return heldValue; }

const QString& XmlRpcValueString::staticTypeString()
{
    static const QString tag = QStringLiteral("string");
    return tag;
}

} // namespace HttpCommunication
