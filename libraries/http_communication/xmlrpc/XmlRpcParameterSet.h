#pragma once

#include "xmlrpc/XmlRpcParameter.h"

#include <memory>
#include <vector>

namespace HttpCommunication {

// The ordered parameters of a message.
class XmlRpcParameterSet
{
public:
    XmlRpcParameterSet() = default;
    XmlRpcParameterSet(const XmlRpcParameterSet&) = delete;
    XmlRpcParameterSet& operator=(const XmlRpcParameterSet&) = delete;

    int size() const { return static_cast<int>(parameters.size()); }
    // Parameter i, or the parameter without value outside 0 .. size - 1.
    const XmlRpcParameter* at(int i) const;

    std::vector<std::unique_ptr<XmlRpcParameter>> parameters;
};

} // namespace HttpCommunication
