/*
 * Implements the struct value, a name-ordered map of owned members: the copy constructor
 * deep-copies it, insert adds without overwriting, and lookups by name or by position fall back to
 * the empty text and the invalid value.
 */
#include "xmlrpc/XmlRpcValueStruct.h"

#include "xmlrpc/XmlRpcValueInvalid.h"

#include <QStringList>
#include <iterator>

namespace HttpCommunication {

XmlRpcValueStruct::XmlRpcValueStruct(const XmlRpcValueStruct& other) : XmlRpcValue(other)
{
    // Members come from an already ordered map, so the end hint lets each insertion take constant
    // time.
    for (const auto& [name, value] : other.members)
        members.emplace_hint(members.end(), name, value->clone());
}

XmlRpcValue* XmlRpcValueStruct::clone() const { return new XmlRpcValueStruct(*this); }

QString XmlRpcValueStruct::valueString() const
{
    QStringList texts;
    forEachMember([&texts](const QString& name, const XmlRpcValue& value) {
        texts << QLatin1Char('\'') + name + QLatin1String("': ") + value.valueString();
    });
    return QLatin1Char('{') + texts.join(QLatin1String(", ")) + QLatin1Char('}');
}

bool XmlRpcValueStruct::insert(const QString& name, XmlRpcValue* value)
{
    // Taking ownership first deletes the value on each refused path, a null pointer or a name
    // already present.
    std::unique_ptr<XmlRpcValue> owned(value);
    if (!owned)
        return false;
    return members.emplace(name, std::move(owned)).second;
}

const XmlRpcValue* XmlRpcValueStruct::value(const QString& name) const
{
    const auto found = members.find(name);
    return found == members.end() ? &XmlRpcValueInvalid::getUniqueInstance() : found->second.get();
}

const QString& XmlRpcValueStruct::name(int i) const
{
    const auto found = member(i);
    return found == members.end() ? emptyString() : found->first;
}

const XmlRpcValue* XmlRpcValueStruct::value(int i) const
{
    const auto found = member(i);
    return found == members.end() ? &XmlRpcValueInvalid::getUniqueInstance() : found->second.get();
}

XmlRpcValueStruct::Members::const_iterator XmlRpcValueStruct::member(int i) const
{
    if (i < 0 || i >= size())
        return members.end();
    // std::next walks the map, so position i costs i steps and reading all members by index is
    // quadratic.
    return std::next(members.begin(), i);
}

const QString& XmlRpcValueStruct::staticTypeString()
{
    static const QString tag = QStringLiteral("struct");
    return tag;
}

const XmlRpcValueStruct* XmlRpcValueStruct::empty()
{
    static const XmlRpcValueStruct instance;
    return &instance;
}

} // namespace HttpCommunication
