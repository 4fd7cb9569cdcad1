/*
 * Validates an XML-RPC struct against a map from member name to an owned member validator, and
 * renders that map as plain text or HTML documentation. validate checks the type, then the member
 * count, then each validated name in name order, so it stops at the first problem it finds.
 * Because members sit in a std::map, index access through member(i) and the rendered text both
 * follow alphabetical name order. The copy constructor clones every member validator, so each copy
 * owns its own validators.
 */
#include "xmlrpc/XmlRpcRequestParamValidatorStruct.h"

#include "xmlrpc/XmlRpcDocumentationText.h"
#include "xmlrpc/XmlRpcRequestParamValidatorInvalid.h"
#include "xmlrpc/XmlRpcValueStruct.h"

#include <iterator>

namespace HttpCommunication {

XmlRpcRequestParamValidatorStruct::XmlRpcRequestParamValidatorStruct(const QString& name)
    : XmlRpcRequestParamValidator(name)
{
}

XmlRpcRequestParamValidatorStruct::XmlRpcRequestParamValidatorStruct(const XmlRpcRequestParamValidatorStruct& other)
    : XmlRpcRequestParamValidator(other)
{
    // Each source validator is cloned rather than shared, because memberValidators owns its
    // entries through unique_ptr. The source is already sorted, so end() is the right hint for
    // every insert.
    for (const auto& [memberName, validator] : other.memberValidators)
        memberValidators.emplace_hint(memberValidators.end(), memberName, validator->clone());
}

XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorStruct::clone() const
{
    return new XmlRpcRequestParamValidatorStruct(*this);
}

XmlRpcRequestValidatorResult XmlRpcRequestParamValidatorStruct::validate(const XmlRpcValue* value) const
{
    // The type check must come first, because toStruct is only taken once isStruct holds.
    if (!value->isStruct())
        return result(XmlRpcRequestValidatorResult::InvalidParameterType);
    const XmlRpcValueStruct& members = *value->toStruct();
    // Equal counts together with the per-name lookup below mean the struct has exactly the
    // validated names. For example, with a and b validated, a struct holding a and c passes this
    // check but is caught when b is looked up.
    if (members.size() != size())
        return result(XmlRpcRequestValidatorResult::InvalidParameterSize);
    for (const auto& [memberName, validator] : memberValidators) {
        const XmlRpcValue* member = members.value(memberName);
        if (member->isInvalid())
            return result(XmlRpcRequestValidatorResult::UnknownError);
        // The first failing member's result is passed up unchanged, so the caller sees that member
        // validator's own status.
        const XmlRpcRequestValidatorResult memberResult = validator->validate(member);
        if (memberResult.status != XmlRpcRequestValidatorResult::RequestOk)
            return memberResult;
    }
    return result(XmlRpcRequestValidatorResult::RequestOk);
}

bool XmlRpcRequestParamValidatorStruct::insert(const QString& memberName, XmlRpcRequestParamValidator* validator)
{
    // Ownership is taken before any check. The validator is therefore deleted whenever it is not
    // stored, including when the name already has a validator.
    std::unique_ptr<XmlRpcRequestParamValidator> owned(validator);
    // A null validator is refused with false.
    if (!owned)
        return false;
    return memberValidators.emplace(memberName, std::move(owned)).second;
}

const QString& XmlRpcRequestParamValidatorStruct::name(int i) const
{
    const auto found = member(i);
    return found == memberValidators.end() ? XmlRpcValue::emptyString() : found->first;
}

const XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorStruct::validator(int i) const
{
    const auto found = member(i);
    return found == memberValidators.end() ? &XmlRpcRequestParamValidatorInvalid::getUniqueInstance()
                                           : found->second.get();
}

const XmlRpcRequestParamValidator* XmlRpcRequestParamValidatorStruct::validator(const QString& memberName) const
{
    const auto found = memberValidators.find(memberName);
    return found == memberValidators.end() ? &XmlRpcRequestParamValidatorInvalid::getUniqueInstance()
                                           : found->second.get();
}

XmlRpcRequestParamValidatorStruct::Members::const_iterator XmlRpcRequestParamValidatorStruct::member(int i) const
{
    // i counts members in name order. A negative or too large i returns end(), so name and
    // validator fall back to their defaults. std::next walks the map, so a lookup costs i steps.
    if (i < 0 || i >= size())
        return memberValidators.end();
    return std::next(memberValidators.begin(), i);
}

const XmlRpcRequestParamValidatorStruct* XmlRpcRequestParamValidatorStruct::empty()
{
    // This is a shared, read-only instance with no members.
    static const XmlRpcRequestParamValidatorStruct instance(_unnamed);
    return &instance;
}

QString XmlRpcRequestParamValidatorStruct::toPlainText() const
{
    return QStringLiteral("struct ") + name() + QStringLiteral("\n{\n")
           + renderMembers(&XmlRpcRequestParamValidator::toPlainText, QStringLiteral("\t"), QStringLiteral("\n"))
           + QStringLiteral("}\n");
}

QString XmlRpcRequestParamValidatorStruct::shortToHtml() const
{
    return DocumentationText::typedName(XmlRpcValueStruct::staticTypeString(), name());
}

QString XmlRpcRequestParamValidatorStruct::longToHtml() const
{
    return DocumentationText::italic(name()) + QStringLiteral("<br>members:<br>")
           + DocumentationText::indented(
               renderMembers(&XmlRpcRequestParamValidator::longToHtml, QString(), QStringLiteral("<br>")));
}

// text is a pointer to a member function, so this one loop renders either plain text or HTML by
// calling it on each member validator.
QString XmlRpcRequestParamValidatorStruct::renderMembers(QString (XmlRpcRequestParamValidator::*text)() const,
                                                         const QString& before, const QString& after) const
{
    QString rendered;
    for (const auto& member : memberValidators)
        rendered += before + (member.second.get()->*text)() + after;
    return rendered;
}

} // namespace HttpCommunication
