#pragma once

#include "xmlrpc/XmlRpcRequestParamValidator.h"

#include <memory>
#include <vector>

namespace HttpCommunication {

// An ordered list of owned parameter validators, copied deeply; the store of
// the Array and Xor validators and of request validators.
class XmlRpcParamValidatorList
{
public:
    XmlRpcParamValidatorList() = default;
    XmlRpcParamValidatorList(const XmlRpcParamValidatorList& other);
    XmlRpcParamValidatorList& operator=(const XmlRpcParamValidatorList&) = delete;

    // Appends count - 1 clones of validator and then validator itself, which
    // the list takes over (only validator when count is 1 or less). Answers
    // the validators appended.
    std::vector<XmlRpcRequestParamValidator*> append(XmlRpcRequestParamValidator* validator, int count = 1);
    // Validator i, or the unique invalid validator outside 0 .. size - 1.
    const XmlRpcRequestParamValidator* at(int i) const;
    int size() const { return static_cast<int>(validators.size()); }
    void clear() { validators.clear(); }

    // Each validator's text, in order, between before and after.
    QString render(QString (XmlRpcRequestParamValidator::*text)() const, const QString& before,
                   const QString& after) const;

private:
    std::vector<std::unique_ptr<XmlRpcRequestParamValidator>> validators;
};

} // namespace HttpCommunication
