/*
 * Renders true as 1 and false as 0, the XML-RPC boolean form, under the tag boolean.
 */
#include "xmlrpc/XmlRpcValueBool.h"

namespace HttpCommunication {

QString XmlRpcValueBool::valueString() const { return heldValue ? QStringLiteral("1") : QStringLiteral("0"); }

const QString& XmlRpcValueBool::staticTypeString()
{
    static const QString tag = QStringLiteral("boolean");
    return tag;
}

} // namespace HttpCommunication
