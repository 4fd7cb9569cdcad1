/*
 * Keeps owned methods in a multiset ordered by name alone, so overloads of one name sit together
 * in insertion order. Lookups build a temporary key method with the searched name and take its
 * equal range. The three renderings walk the set in that order, and toHtml and toHtmlList share
 * the anchor scheme setName.methodName.
 */
#include "xmlrpc/XmlRpcMethodSet.h"

namespace HttpCommunication {

XmlRpcMethodSet::XmlRpcMethodNoOp::XmlRpcMethodNoOp(const QString& name)
    : XmlRpcMethodBase(name, nullptr, QStringLiteral("unspecified"))
{
}

XmlRpcMethodSet::XmlRpcMethodSet(const QString& name) : setName(name), methodSet(&XmlRpcMethodSet::compare) {}

bool XmlRpcMethodSet::insert(XmlRpcMethodBase* method)
{
    // A multiset puts an element after the ones that compare equal to it.
    methodSet.insert(std::unique_ptr<XmlRpcMethodBase>(method));
    return true;
}

std::vector<XmlRpcMethodBase*> XmlRpcMethodSet::findAll(const QString& name) const
{
    std::vector<XmlRpcMethodBase*> found;
    const auto [first, last] = range(name);
    for (auto method = first; method != last; ++method)
        found.push_back(method->get());
    return found;
}

XmlRpcMethodBase* XmlRpcMethodSet::find(const QString& name) const
{
    const auto [first, last] = range(name);
    // The first element of the range is the earliest inserted method of that name.
    return first == last ? nullptr : first->get();
}

void XmlRpcMethodSet::clear()
{
    methodSet.clear();
}

bool XmlRpcMethodSet::compare(const std::unique_ptr<XmlRpcMethodBase>& first,
                              const std::unique_ptr<XmlRpcMethodBase>& second)
{
    // QString's operator< compares UTF-16 code units, so a name such as Zoom sorts before alpha.
    return first->name() < second->name();
}

std::pair<XmlRpcMethodSet::Methods::const_iterator, XmlRpcMethodSet::Methods::const_iterator>
XmlRpcMethodSet::range(const QString& name) const
{
    // equal_range needs a key of the element type, so a NoOp method carrying only the name serves
    // as the key and is deleted when this call returns.
    const std::unique_ptr<XmlRpcMethodBase> key = std::make_unique<XmlRpcMethodNoOp>(name);
    return methodSet.equal_range(key);
}

QString XmlRpcMethodSet::toPlainText() const
{
    QString text;
    for (const auto& method : methodSet)
        text += method->toPlainText() + QLatin1Char('\n');
    return text;
}

// The list items are left open: each ends where the next begins.
QString XmlRpcMethodSet::toHtml() const
{
    QString html = QStringLiteral("<ul>");
    for (const auto& method : methodSet)
        html += QStringLiteral("<li>") + method->toHtml(setName) + QStringLiteral("<br>");
    return html + QStringLiteral("</ul>");
}

QString XmlRpcMethodSet::toHtmlList() const
{
    QString html = QStringLiteral("<ul>");
    for (const auto& method : methodSet)
        html += QStringLiteral("<li><a href=\"#") + setName + QLatin1Char('.') + method->name() + QStringLiteral("\">")
                + method->name() + QStringLiteral("</a>");
    return html + QStringLiteral("</ul>");
}

} // namespace HttpCommunication
