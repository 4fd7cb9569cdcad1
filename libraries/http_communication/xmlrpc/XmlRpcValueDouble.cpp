/*
 * Renders the double with six significant digits, so 3.14159265 logs as 3.14159, under the tag
 * double.
 */
#include "xmlrpc/XmlRpcValueDouble.h"

namespace HttpCommunication {

QString XmlRpcValueDouble::valueString() const { return QString::number(heldValue, 'g', 6); }

const QString& XmlRpcValueDouble::staticTypeString()
{
    static const QString tag = QStringLiteral("double");
    return tag;
}

} // namespace HttpCommunication
