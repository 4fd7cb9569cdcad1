/*
 * Converts XML-RPC values to and from DOM nodes. The toXmlRpc overloads build params, param and
 * value elements recursively and pass all written text through createTextNode, and serialise adds
 * the declaration. Reading goes from populateParameterSet through appendParameter to
 * createXmlRpcValue, which picks a creator by the name of the type element. Array and struct
 * creators recurse and count depth against maxNestingDepth. Malformed scalar text gives a default
 * value rather than a failure, while an unknown type or a container nested too deep gives null.
 */
#include "xmlrpc/XmlRpcMessage.h"

#include "xmlrpc/XmlRpcParameterSet.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueBase64.h"
#include "xmlrpc/XmlRpcValueBool.h"
#include "xmlrpc/XmlRpcValueDateTime.h"
#include "xmlrpc/XmlRpcValueDouble.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

#include <QDomText>

namespace HttpCommunication {

namespace {

// Element names shared by the writer and the reader.
const QString paramsTag = QStringLiteral("params");
const QString paramTag = QStringLiteral("param");
const QString valueTag = QStringLiteral("value");
const QString dataTag = QStringLiteral("data");
const QString memberTag = QStringLiteral("member");
const QString nameTag = QStringLiteral("name");

// The text of the node's first child when that child is text.
bool firstChildText(const QDomNode& node, QString& text)
{
    // A null child is not text, so a node without children gives false and leaves text untouched.
    const QDomNode child = node.firstChild();
    if (!child.isText())
        return false;
    // Only the first child is read. Text that is split over several nodes yields just its first
    // piece.
    text = child.toText().data();
    return true;
}

QString firstChildText(const QDomNode& node)
{
    QString text;
    // The result flag is ignored here. A node without a text child, such as an empty i4 element,
    // gives "".
    firstChildText(node, text);
    return text;
}

// XML 1.0 carries tab, line feed, carriage return and the characters from
// U+0020 on, except the surrogates (unless paired) and U+FFFE and U+FFFF.
bool isXmlCharacter(char16_t unit)
{
    // For example, 0x09 passes, while 0x1F and 0xFFFE fail. Surrogate units (0xD800 to 0xDFFF)
    // pass this test, so the caller checks them itself.
    return unit >= 0x20 ? unit < 0xFFFE : unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// The text with each character that XML cannot carry replaced by U+FFFD, so
// that every document written is well-formed.
QString wellFormedText(const QString& text)
{
    // Changes are made to a copy, and the caller's text is left untouched.
    QString result = text;
    for (int i = 0; i < result.size(); ++i) {
        const QChar unit = result.at(i);
        if (unit.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate() || !isXmlCharacter(unit.unicode()))
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

// The XML-RPC form of dates: extended ISO 8601 as written here, or the basic
// form without dashes (19980717T14:08:55) that most other peers write.
QDateTime parseDateTime(const QString& text)
{
    // The extended form is tried first and taken as it is.
    const QDateTime extended = QDateTime::fromString(text, Qt::ISODate);
    if (extended.isValid())
        return extended;
    // Only the fallback form is trimmed. Text that neither form accepts gives an invalid
    // QDateTime.
    return QDateTime::fromString(text.trimmed(), QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
}

} // namespace

QDomElement XmlRpcMessage::toXmlRpc(const QString& typeName, const QString& text, QDomDocument& doc) const
{
    // Builds the scalar shape: a value element holding one element named by typeName, which holds
    // the text.
    QDomElement value = doc.createElement(valueTag);
    value.appendChild(doc.createElement(typeName)).appendChild(createTextNode(doc, text));
    return value;
}

QDomElement XmlRpcMessage::toXmlRpc(const XmlRpcValue& value, QDomDocument& doc) const
{
    // Containers are checked first because their children need recursion. An invalid value comes
    // next, and any other value is written as a scalar by its type and value strings.
    if (value.isArray())
        return toXmlRpc(*value.toArray(), doc);
    if (value.isStruct())
        return toXmlRpc(*value.toStruct(), doc);
    // The result is a value element with no type child. createXmlRpcValue finds no type in it and
    // returns null.
    if (value.isInvalid())
        return doc.createElement(valueTag);
    return toXmlRpc(value.typeString(), value.valueString(), doc);
}

QDomElement XmlRpcMessage::toXmlRpc(const XmlRpcValueArray& array, QDomDocument& doc) const
{
    QDomElement value = doc.createElement(valueTag);
    // The nesting is value, then the array element, then data, with one value element per item.
    // Writing sets no depth bound.
    QDomNode data = value.appendChild(doc.createElement(array.typeString())).appendChild(doc.createElement(dataTag));
    for (int i = 0; i < array.size(); ++i)
        data.appendChild(toXmlRpc(*array.at(i), doc));
    return value;
}

QDomElement XmlRpcMessage::toXmlRpc(const XmlRpcValueStruct& structValue, QDomDocument& doc) const
{
    QDomElement value = doc.createElement(valueTag);
    // Member elements go directly under the struct element, with no data wrapper.
    QDomNode members = value.appendChild(doc.createElement(structValue.typeString()));
    structValue.forEachMember([&](const QString& name, const XmlRpcValue& memberValue) {
        QDomNode member = members.appendChild(doc.createElement(memberTag));
        // Member names are also passed through wellFormedText.
        member.appendChild(doc.createElement(nameTag)).appendChild(createTextNode(doc, name));
        member.appendChild(toXmlRpc(memberValue, doc));
    });
    return value;
}

QDomElement XmlRpcMessage::toXmlRpc(const XmlRpcParameter& parameter, QDomDocument& doc) const
{
    QDomElement param = doc.createElement(paramTag);
    // A param element always wraps exactly one value.
    param.appendChild(toXmlRpc(*parameter.value(), doc));
    return param;
}

QDomElement XmlRpcMessage::toXmlRpc(const XmlRpcParameterSet& set, QDomDocument& doc) const
{
    QDomElement params = doc.createElement(paramsTag);
    // Parameters are written in the order of the set.
    for (int i = 0; i < set.size(); ++i)
        params.appendChild(toXmlRpc(*set.at(i), doc));
    return params;
}

bool XmlRpcMessage::populateParameterSet(const QDomNode& params, XmlRpcParameterSet& set)
{
    // Children that are not param elements, such as comments, are skipped.
    for (QDomNode node = params.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (isParam(node))
            appendParameter(node, set);
    }
    // Gives false both when params has no param children and when no parameter could be read.
    return set.size() > 0;
}

void XmlRpcMessage::appendParameter(const QDomNode& param, XmlRpcParameterSet& set)
{
    // Only the first child is examined. A comment or text before the value element causes the
    // parameter to be skipped.
    const QDomNode value = param.firstChild();
    if (!isValue(value))
        return;
    // A null result, from an unknown type or a container nested too deep, drops this parameter
    // silently. Every later parameter then moves up one place.
    if (XmlRpcValue* read = createXmlRpcValue(value))
        set.parameters.push_back(std::make_unique<XmlRpcParameter>(read));
}

// The type is the first child of the value. Bare text, as in a value element holding just "abc",
// is read as the string "abc". An empty value has a null first child whose name matches nothing,
// so it gives null.
XmlRpcValue* XmlRpcMessage::createXmlRpcValue(const QDomNode& value, int depth)
{
    const QDomNode type = value.firstChild();
    if (isInt32(type))
        return createXmlRpcValueInt32(type);
    if (isBoolean(type))
        return createXmlRpcValueBool(type);
    if (isString(type) || type.nodeName() == QLatin1String("#text"))
        return createXmlRpcValueString(type);
    if (isDouble(type))
        return createXmlRpcValueDouble(type);
    if (isDateTime(type))
        return createXmlRpcValueDateTime(type);
    if (isBase64(type))
        return createXmlRpcValueBase64(type);
    if (isArray(type))
        return createXmlRpcValueArray(type, depth);
    if (isStruct(type))
        return createXmlRpcValueStruct(type, depth);
    return nullptr;
}

XmlRpcValue* XmlRpcMessage::createXmlRpcValueInt32(const QDomNode& type)
{
    bool ok = false;
    // Read in base 10. For example, "42" gives 42, while "4x" and "3000000000" set ok to false and
    // give 0.
    const int number = firstChildText(type).toInt(&ok, 10);
    return new XmlRpcValueInt32(ok ? number : 0);
}

XmlRpcValue* XmlRpcMessage::createXmlRpcValueBool(const QDomNode& type)
{
    bool ok = false;
    const int number = firstChildText(type).toInt(&ok, 10);
    // Only the number 1 gives true. "0", "2" and "true" all give false.
    return new XmlRpcValueBool(ok && number == 1);
}

XmlRpcValue* XmlRpcMessage::createXmlRpcValueString(const QDomNode& type)
{
    // In the bare-text form the node itself is the text, and there is no type element.
    if (type.isText())
        return new XmlRpcValueString(type.toText().data());
    // An empty string element gives "".
    return new XmlRpcValueString(firstChildText(type));
}

XmlRpcValue* XmlRpcMessage::createXmlRpcValueDouble(const QDomNode& type)
{
    bool ok = false;
    // For example, "1.5" gives 1.5, and text that cannot be parsed gives 0.0.
    const double number = firstChildText(type).toDouble(&ok);
    return new XmlRpcValueDouble(ok ? number : 0.0);
}

XmlRpcValue* XmlRpcMessage::createXmlRpcValueDateTime(const QDomNode& type)
{
    QString text;
    // No text child, or text that neither date form accepts, gives an invalid QDateTime.
    return new XmlRpcValueDateTime(firstChildText(type, text) ? parseDateTime(text) : QDateTime());
}

XmlRpcValue* XmlRpcMessage::createXmlRpcValueBase64(const QDomNode& type)
{
    // QByteArray::fromBase64 skips invalid characters by default rather than rejecting them, so
    // malformed text still decodes to some bytes.
    return new XmlRpcValueBase64(QByteArray::fromBase64(firstChildText(type).toUtf8()));
}

XmlRpcValue* XmlRpcMessage::createXmlRpcValueArray(const QDomNode& type, int depth)
{
    const QDomNode data = type.firstChild();
    // The depth is checked before anything is allocated. A container at depth maxNestingDepth
    // gives null, and so does an array whose first child is not data.
    if (depth >= maxNestingDepth || data.nodeName() != dataTag)
        return nullptr;
    auto* array = new XmlRpcValueArray;
    // The loop stops at the first child that is not a value element. A comment between values ends
    // the array there, and the values after it are dropped.
    for (QDomNode node = data.firstChild(); isValue(node); node = node.nextSibling())
        array->append(createXmlRpcValue(node, depth + 1));
    return array;
}

XmlRpcValue* XmlRpcMessage::createXmlRpcValueStruct(const QDomNode& type, int depth)
{
    // Members sit directly under the struct element, with no data wrapper.
    if (depth >= maxNestingDepth)
        return nullptr;
    auto* structValue = new XmlRpcValueStruct;
    // Like arrays, the loop stops at the first child that is not a member element.
    for (QDomNode node = type.firstChild(); isMember(node); node = node.nextSibling()) {
        // A missing name element gives the name "". A missing value element gives a null node,
        // which createXmlRpcValue turns into null.
        structValue->insert(extractMemberName(node.firstChildElement(nameTag)),
                            createXmlRpcValue(node.firstChildElement(valueTag), depth + 1));
    }
    return structValue;
}

// Gives "" when the name element is missing or has no text.
QString XmlRpcMessage::extractMemberName(const QDomNode& name) { return firstChildText(name); }

bool XmlRpcMessage::isParam(const QDomNode& node) { return node.nodeName() == paramTag; }
bool XmlRpcMessage::isValue(const QDomNode& node) { return node.nodeName() == valueTag; }
bool XmlRpcMessage::isMember(const QDomNode& node) { return node.nodeName() == memberTag; }

bool XmlRpcMessage::isInt32(const QDomNode& node)
{
    // The alias "int" is accepted as well.
    return node.nodeName() == XmlRpcValueInt32::staticTypeString() || node.nodeName() == QLatin1String("int");
}

bool XmlRpcMessage::isBoolean(const QDomNode& node)
{
    // The alias "bool" is accepted as well.
    return node.nodeName() == XmlRpcValueBool::staticTypeString() || node.nodeName() == QLatin1String("bool");
}

bool XmlRpcMessage::isString(const QDomNode& node) { return node.nodeName() == XmlRpcValueString::staticTypeString(); }
bool XmlRpcMessage::isDouble(const QDomNode& node) { return node.nodeName() == XmlRpcValueDouble::staticTypeString(); }

bool XmlRpcMessage::isDateTime(const QDomNode& node)
{
    return node.nodeName() == XmlRpcValueDateTime::staticTypeString();
}

bool XmlRpcMessage::isBase64(const QDomNode& node) { return node.nodeName() == XmlRpcValueBase64::staticTypeString(); }
bool XmlRpcMessage::isArray(const QDomNode& node) { return node.nodeName() == XmlRpcValueArray::staticTypeString(); }
bool XmlRpcMessage::isStruct(const QDomNode& node) { return node.nodeName() == XmlRpcValueStruct::staticTypeString(); }

// A default-constructed document. serialise writes the declaration, so none is put in the
// document.
QDomDocument XmlRpcMessage::createDocument()
{
    return QDomDocument();
}

QDomText XmlRpcMessage::createTextNode(QDomDocument& doc, const QString& text)
{
    // Every text that the writer emits passes through here, which keeps the output well-formed.
    return doc.createTextNode(wellFormedText(text));
}

// The declaration is written here rather than held in the document as a
// processing instruction: for a document that begins with one,
// QDomDocument::toByteArray() compiles a regular expression on every call to
// look for an encoding, which cost the XML-RPC server a fifth of its time per call.
QByteArray XmlRpcMessage::serialise(const QDomDocument& doc, XmlRpcFormat format)
{
    // Indented output indents one space per level. -1 writes the document on one line, but the
    // declaration is still followed by a newline.
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\n") + doc.toByteArray(format == Indented ? 1 : -1);
}

} // namespace HttpCommunication
