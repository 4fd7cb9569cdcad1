#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QDomText>
#include <QString>

namespace HttpCommunication {

class XmlRpcParameter;
class XmlRpcParameterSet;
class XmlRpcValue;
class XmlRpcValueArray;
class XmlRpcValueStruct;

// Base of requests and responses: the XML form of values and parameter lists.
// The writer builds elements in a QDomDocument; the reader builds values from
// the nodes of a parsed document.
class XmlRpcMessage
{
public:
    // Indented: one element per line, one space per level. Any other value: Compact.
    enum XmlRpcFormat { Indented = 0, Compact = 1 };

    // Arrays and structs nested in one another that a message may hold: a
    // document nested deeper is refused, and the reader does not recognise a
    // deeper value of a document built otherwise, so that reading, writing,
    // copying or deleting never recurses deeply.
    static constexpr int maxNestingDepth = 64;

    virtual ~XmlRpcMessage() = default;

    // The whole document of the message.
    virtual QByteArray toXmlRpc(XmlRpcFormat format) const = 0;

    QDomElement toXmlRpc(const QString& typeName, const QString& text, QDomDocument& doc) const;
    QDomElement toXmlRpc(const XmlRpcValue& value, QDomDocument& doc) const;
    QDomElement toXmlRpc(const XmlRpcValueArray& array, QDomDocument& doc) const;
    QDomElement toXmlRpc(const XmlRpcValueStruct& value, QDomDocument& doc) const;
    QDomElement toXmlRpc(const XmlRpcParameter& parameter, QDomDocument& doc) const;
    QDomElement toXmlRpc(const XmlRpcParameterSet& set, QDomDocument& doc) const;

    // Reads every param child of a params element; true when set holds a parameter afterwards.
    static bool populateParameterSet(const QDomNode& params, XmlRpcParameterSet& set);
    // Reads one param element; a param whose value is not recognised is left out.
    static void appendParameter(const QDomNode& param, XmlRpcParameterSet& set);
    // A new value owned by the caller, or null when the type is not recognised.
    // depth counts the arrays and structs around the value.
    static XmlRpcValue* createXmlRpcValue(const QDomNode& value, int depth = 0);

    static XmlRpcValue* createXmlRpcValueInt32(const QDomNode& type);
    static XmlRpcValue* createXmlRpcValueBool(const QDomNode& type);
    static XmlRpcValue* createXmlRpcValueString(const QDomNode& type);
    static XmlRpcValue* createXmlRpcValueDouble(const QDomNode& type);
    static XmlRpcValue* createXmlRpcValueDateTime(const QDomNode& type);
    static XmlRpcValue* createXmlRpcValueBase64(const QDomNode& type);
    static XmlRpcValue* createXmlRpcValueArray(const QDomNode& type, int depth = 0);
    static XmlRpcValue* createXmlRpcValueStruct(const QDomNode& type, int depth = 0);
    static QString extractMemberName(const QDomNode& name);

    static bool isParam(const QDomNode& node);
    static bool isValue(const QDomNode& node);
    static bool isMember(const QDomNode& node);
    static bool isInt32(const QDomNode& node);
    static bool isBoolean(const QDomNode& node);
    static bool isString(const QDomNode& node);
    static bool isDouble(const QDomNode& node);
    static bool isDateTime(const QDomNode& node);
    static bool isBase64(const QDomNode& node);
    static bool isArray(const QDomNode& node);
    static bool isStruct(const QDomNode& node);

protected:
    // An empty document, ready for the root element.
    static QDomDocument createDocument();
    // A text node of the text, each character that XML cannot carry replaced by U+FFFD.
    static QDomText createTextNode(QDomDocument& doc, const QString& text);
    // The XML declaration (version 1.0, no encoding) and the document.
    static QByteArray serialise(const QDomDocument& doc, XmlRpcFormat format);
};

} // namespace HttpCommunication
