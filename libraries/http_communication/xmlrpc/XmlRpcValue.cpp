/*
 * Gives every value its fallback typed views: each to...() answers with the empty() object of the
 * asked class, and a subclass overrides only the view of its own type, so a mismatched view reads
 * as an empty value instead of failing.
 */
#include "xmlrpc/XmlRpcValue.h"

#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueBase64.h"
#include "xmlrpc/XmlRpcValueBool.h"
#include "xmlrpc/XmlRpcValueDateTime.h"
#include "xmlrpc/XmlRpcValueDouble.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

namespace HttpCommunication {

const XmlRpcValueInt32* XmlRpcValue::toInt32() const { return XmlRpcValueInt32::empty(); }
const XmlRpcValueBool* XmlRpcValue::toBool() const { return XmlRpcValueBool::empty(); }
const XmlRpcValueString* XmlRpcValue::toString() const { return XmlRpcValueString::empty(); }
const XmlRpcValueDouble* XmlRpcValue::toDouble() const { return XmlRpcValueDouble::empty(); }
const XmlRpcValueDateTime* XmlRpcValue::toDateTime() const { return XmlRpcValueDateTime::empty(); }
const XmlRpcValueBase64* XmlRpcValue::toBase64() const { return XmlRpcValueBase64::empty(); }
const XmlRpcValueArray* XmlRpcValue::toArray() const { return XmlRpcValueArray::empty(); }
const XmlRpcValueStruct* XmlRpcValue::toStruct() const { return XmlRpcValueStruct::empty(); }

const QString& XmlRpcValue::emptyString()
{
    // Built once on first call and kept until exit, so every caller gets the same lasting
    // reference.
    static const QString text;
    return text;
}

} // namespace HttpCommunication
