#pragma once

#include "xmlrpc/XmlRpcValue.h"

namespace HttpCommunication {

// Stands for an absent array element, struct member or parameter. There is one
// instance; it is never deleted by its users.
class XmlRpcValueInvalid : public XmlRpcValue
{
public:
    XmlRpcValueInvalid(const XmlRpcValueInvalid&) = delete;
    XmlRpcValueInvalid& operator=(const XmlRpcValueInvalid&) = delete;

    // Null: there is nothing to copy.
    XmlRpcValue* clone() const override { return nullptr; }
    bool isInvalid() const override { return true; }

    static const XmlRpcValueInvalid& getUniqueInstance();

private:
    XmlRpcValueInvalid() = default;
};

} // namespace HttpCommunication
