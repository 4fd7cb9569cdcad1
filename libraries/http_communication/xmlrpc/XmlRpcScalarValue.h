#pragma once

#include "xmlrpc/XmlRpcValue.h"

namespace HttpCommunication {

// What the scalar value classes share: the held value, the copy, the tag and
// the shared empty() object. Derived names the concrete class.
template <typename Derived, typename T>
class XmlRpcScalarValue : public XmlRpcValue
{
public:
    const T& value() const { return heldValue; }

    Derived& operator=(const T& value)
    {
        heldValue = value;
        return static_cast<Derived&>(*this);
    }

    XmlRpcValue* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    const QString& typeString() const override { return Derived::staticTypeString(); }

    // The read-only default object that the typed views of other values return.
    static const Derived* empty()
    {
        static const Derived instance{T()};
        return &instance;
    }

protected:
    explicit XmlRpcScalarValue(const T& value) : heldValue(value) {}

    T heldValue;
};

} // namespace HttpCommunication
