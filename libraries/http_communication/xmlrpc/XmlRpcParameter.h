#pragma once

#include <memory>

namespace HttpCommunication {

class XmlRpcValue;

// One parameter of a message, owning its value.
class XmlRpcParameter
{
public:
    explicit XmlRpcParameter(XmlRpcValue* value);
    ~XmlRpcParameter();
    XmlRpcParameter(const XmlRpcParameter&) = delete;
    XmlRpcParameter& operator=(const XmlRpcParameter&) = delete;

    // The value, or the invalid value when there is none.
    const XmlRpcValue* value() const;

    // A parameter without value: what a position past the end of a set reads.
    static const XmlRpcParameter& invalid();

private:
    std::unique_ptr<XmlRpcValue> heldValue;
};

} // namespace HttpCommunication
