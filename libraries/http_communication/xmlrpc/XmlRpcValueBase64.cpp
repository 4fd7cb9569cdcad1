/*
 * Renders the held bytes as Base64 text and names the XML tag base64.
 */
#include "xmlrpc/XmlRpcValueBase64.h"

namespace HttpCommunication {

QString XmlRpcValueBase64::valueString() const { return QString::fromLatin1(heldValue.toBase64()); }

const QString& XmlRpcValueBase64::staticTypeString()
{
    static const QString tag = QStringLiteral("base64");
    return tag;
}

} // namespace HttpCommunication
