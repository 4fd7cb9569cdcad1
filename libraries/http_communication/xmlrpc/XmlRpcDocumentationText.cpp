/*
 * Builds HTML fragments by plain concatenation. The texts given are inserted as they are,
 * unescaped.
 */
#include "xmlrpc/XmlRpcDocumentationText.h"

namespace HttpCommunication::DocumentationText {

QString italic(const QString& name)
{
    return QStringLiteral("<i>") + name + QStringLiteral("</i>");
}

QString typedName(const QString& typeTag, const QString& name)
{
    return typeTag + QLatin1Char(' ') + italic(name);
}

QString indented(const QString& children)
{
    // The line breaks before and after place the indented block on lines of its own.
    return QStringLiteral("<br><div style=\"padding-left:20px;\">") + children + QStringLiteral("</div><br>");
}

} // namespace HttpCommunication::DocumentationText
