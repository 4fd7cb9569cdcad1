#pragma once

#include "xmlrpc/XmlRpcMethodBase.h"

#include <QString>
#include <memory>
#include <set>
#include <vector>

namespace HttpCommunication {

// The methods of a server, ordered by name; methods of one name are
// overloads and keep the order in which they were inserted.
class XmlRpcMethodSet
{
public:
    using Methods = std::multiset<std::unique_ptr<XmlRpcMethodBase>,
                                  bool (*)(const std::unique_ptr<XmlRpcMethodBase>&,
                                           const std::unique_ptr<XmlRpcMethodBase>&)>;

    // Only a search key: a name without validator or code, never inserted.
    class XmlRpcMethodNoOp : public XmlRpcMethodBase
    {
    public:
        explicit XmlRpcMethodNoOp(const QString& name);

        XmlRpcResponse* execute(const XmlRpcRequest*) const override { return nullptr; }
    };

    explicit XmlRpcMethodSet(const QString& name);

    // Takes ownership; the method goes after every method of its name. Always true.
    bool insert(XmlRpcMethodBase* method);
    // The methods of that name in insertion order, still owned by the set.
    std::vector<XmlRpcMethodBase*> findAll(const QString& name) const;
    // The first method of that name, or null.
    XmlRpcMethodBase* find(const QString& name) const;
    void clear();

    const QString& name() const { return setName; }
    // Ascending name, overloads in insertion order.
    const Methods& methods() const { return methodSet; }

    // The manual of every method, in set order.
    QString toPlainText() const;
    // The HTML manual: a list of every method's entry, anchored under the set's name.
    QString toHtml() const;
    // The HTML index: a list of links to the entries of toHtml.
    QString toHtmlList() const;

    // Orders methods by name, case-sensitively.
    static bool compare(const std::unique_ptr<XmlRpcMethodBase>& first,
                        const std::unique_ptr<XmlRpcMethodBase>& second);

private:
    std::pair<Methods::const_iterator, Methods::const_iterator> range(const QString& name) const;

    QString setName;
    Methods methodSet;
};

} // namespace HttpCommunication
