/*
 * Renders the held date and time as ISO 8601 text under the tag dateTime.iso8601.
 */
#include "xmlrpc/XmlRpcValueDateTime.h"

namespace HttpCommunication {

QString XmlRpcValueDateTime::valueString() const { return heldValue.toString(Qt::ISODate); }

const QString& XmlRpcValueDateTime::staticTypeString()
{
    static const QString tag = QStringLiteral("dateTime.iso8601");
    return tag;
}

} // namespace HttpCommunication
