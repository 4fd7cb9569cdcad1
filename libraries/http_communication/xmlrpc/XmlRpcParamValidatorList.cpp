/*
 * Stores owned parameter validators in order, copies them deeply through clone, and answers the
 * invalid validator for an index out of range instead of null.
 */
#include "xmlrpc/XmlRpcParamValidatorList.h"

#include "xmlrpc/XmlRpcRequestParamValidatorInvalid.h"

namespace HttpCommunication {

XmlRpcParamValidatorList::XmlRpcParamValidatorList(const XmlRpcParamValidatorList& other)
{
    for (const auto& validator : other.validators)
        validators.emplace_back(validator->clone());
}

std::vector<XmlRpcRequestParamValidator*> XmlRpcParamValidatorList::append(XmlRpcRequestParamValidator* validator,
                                                                           int count)
{
    std::vector<XmlRpcRequestParamValidator*> appended;
    // A null validator appends nothing and answers an empty vector.
    if (!validator)
        return appended;
    // For count 3, two clones go in first and validator itself last, so all three share its
    // settings and the list owns each one.
    for (int i = 1; i < count; ++i)
        appended.push_back(validator->clone());
    appended.push_back(validator);
    for (XmlRpcRequestParamValidator* each : appended)
        validators.emplace_back(each);
    return appended;
}

const XmlRpcRequestParamValidator* XmlRpcParamValidatorList::at(int i) const
{
    // Callers may therefore read past the end without checking size first.
    if (i < 0 || i >= size())
        return &XmlRpcRequestParamValidatorInvalid::getUniqueInstance();
    return validators[static_cast<size_t>(i)].get();
}

QString XmlRpcParamValidatorList::render(QString (XmlRpcRequestParamValidator::*text)() const, const QString& before,
                                         const QString& after) const
{
    QString rendered;
    for (const auto& validator : validators)
        rendered += before + (validator.get()->*text)() + after;
    return rendered;
}

} // namespace HttpCommunication
