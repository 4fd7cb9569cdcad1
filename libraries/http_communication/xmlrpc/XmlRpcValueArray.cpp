/*
 * Implements the array value, a vector of owned elements: the copy constructor deep-copies it
 * through clone, append fills it, at reads it with bounds checking, and valueString joins the
 * elements' texts for logs.
 */
#include "xmlrpc/XmlRpcValueArray.h"

#include "xmlrpc/XmlRpcValueInvalid.h"

#include <QStringList>

namespace HttpCommunication {

XmlRpcValueArray::XmlRpcValueArray(const XmlRpcValueArray& other) : XmlRpcValue(other)
{
    // Each element is cloned, so copy and original never share a value.
    elements.reserve(other.elements.size());
    for (const auto& element : other.elements)
        elements.emplace_back(element->clone());
}

XmlRpcValue* XmlRpcValueArray::clone() const { return new XmlRpcValueArray(*this); }

QString XmlRpcValueArray::valueString() const
{
    QStringList texts;
    for (const auto& element : elements)
        texts << element->valueString();
    return QLatin1Char('[') + texts.join(QLatin1String(", ")) + QLatin1Char(']');
}

void XmlRpcValueArray::append(XmlRpcValue* value)
{
    if (value)
        elements.emplace_back(value);
}

const XmlRpcValue* XmlRpcValueArray::at(int i) const
{
    // Size 3: indexes -1 and 3 give the invalid value, 0 to 2 the element.
    if (i < 0 || i >= size())
        return &XmlRpcValueInvalid::getUniqueInstance();
    return elements[static_cast<size_t>(i)].get();
}

const QString& XmlRpcValueArray::staticTypeString()
{
    static const QString tag = QStringLiteral("array");
    return tag;
}

const XmlRpcValueArray* XmlRpcValueArray::empty()
{
    static const XmlRpcValueArray instance;
    return &instance;
}

} // namespace HttpCommunication
