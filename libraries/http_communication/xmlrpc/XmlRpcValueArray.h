#pragma once

#include "xmlrpc/XmlRpcValue.h"

#include <memory>
#include <vector>

namespace HttpCommunication {

// An ordered list of owned values.
class XmlRpcValueArray : public XmlRpcValue
{
public:
    XmlRpcValueArray() = default;
    XmlRpcValueArray(const XmlRpcValueArray& other);
    XmlRpcValueArray& operator=(const XmlRpcValueArray&) = delete;

    XmlRpcValue* clone() const override;
    bool isArray() const override { return true; }
    const XmlRpcValueArray* toArray() const override { return this; }
    const QString& typeString() const override { return staticTypeString(); }
    // "[1, 2, 3]": for log lines.
    QString valueString() const override;

    // Takes ownership; a null pointer is not stored, so every slot holds a value.
    void append(XmlRpcValue* value);
    // Element i, or the invalid value outside 0 .. size - 1; owned by the array.
    const XmlRpcValue* at(int i) const;
    int size() const { return static_cast<int>(elements.size()); }

    static const QString& staticTypeString();
    static const XmlRpcValueArray* empty();

private:
    std::vector<std::unique_ptr<XmlRpcValue>> elements;
};

} // namespace HttpCommunication
