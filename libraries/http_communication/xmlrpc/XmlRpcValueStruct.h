#pragma once

#include "xmlrpc/XmlRpcValue.h"

#include <map>
#include <memory>

namespace HttpCommunication {

// Owned values by member name, ordered by QString's less-than (code unit by
// code unit, so "Z" comes before "a").
class XmlRpcValueStruct : public XmlRpcValue
{
public:
    XmlRpcValueStruct() = default;
    XmlRpcValueStruct(const XmlRpcValueStruct& other);
    XmlRpcValueStruct& operator=(const XmlRpcValueStruct&) = delete;

    XmlRpcValue* clone() const override;
    bool isStruct() const override { return true; }
    const XmlRpcValueStruct* toStruct() const override { return this; }
    const QString& typeString() const override { return staticTypeString(); }
    // "{'s': a, 'x': 1.5}": for log lines.
    QString valueString() const override;

    // Takes ownership. A name that is already a member (or a null value) is
    // refused: the value is deleted, the first one stays, the answer is false.
    bool insert(const QString& name, XmlRpcValue* value);
    // The member, or the invalid value; owned by the struct.
    const XmlRpcValue* value(const QString& name) const;
    // The i-th member in name order, or the empty text and the invalid value.
    const QString& name(int i) const;
    const XmlRpcValue* value(int i) const;
    int size() const { return static_cast<int>(members.size()); }

    // Calls visit(name, value) for each member in name order; unlike name(i)
    // and value(i), in one pass.
    template <typename Visit>
    void forEachMember(Visit visit) const
    {
        for (const auto& [name, value] : members)
            visit(name, *value);
    }

    static const QString& staticTypeString();
    static const XmlRpcValueStruct* empty();

private:
    using Members = std::map<QString, std::unique_ptr<XmlRpcValue>>;

    Members::const_iterator member(int i) const;

    Members members;
};

} // namespace HttpCommunication
