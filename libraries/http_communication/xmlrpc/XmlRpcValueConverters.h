#pragma once

#include "kbx/VectorXd.h"

#include <string>
#include <valarray>
#include <vector>

namespace HttpCommunication {

class XmlRpcValue;
class XmlRpcValueArray;
class XmlRpcValueStruct;

// Conversions between XML-RPC values and plain containers. Results that are
// pointers are new values owned by the caller.
namespace XmlRpcValueConverters {

// A Double's or an Int32's value, a Bool as 1.0 or 0.0, 0.0 for anything else.
double toDouble(const XmlRpcValue& value);
// For an array, toDouble of each element; empty for any other value.
std::vector<double> toStdVector(const XmlRpcValue& value);
// For an array, each element's toDouble truncated to 64 bits, low 32 bits kept.
std::vector<unsigned int> toStdVectorUInt(const XmlRpcValue& value);
std::vector<std::vector<double>> toStdVectorOfDoubleVectors(const XmlRpcValue& value);
std::valarray<double> toStdValarray(const XmlRpcValue& value);

// toDouble of elements 0 to N - 1; a missing element gives 0.0.
kbx::VectorXd<double, 2> toVector2dDbl(const XmlRpcValueArray& array);
kbx::VectorXd<double, 3> toVector3dDbl(const XmlRpcValueArray& array);
kbx::VectorXd<double, 4> toVector4dDbl(const XmlRpcValueArray& array);
kbx::VectorXd<double, 6> toVector6dDbl(const XmlRpcValueArray& array);
kbx::VectorXd<double, 7> toVector7dDbl(const XmlRpcValueArray& array);

// The Double members x, y, z, rx, ry, rz (0.0 when missing or not a Double).
kbx::VectorXd<double, 6> fromPose(const XmlRpcValueStruct& pose);
XmlRpcValueStruct* toXmlRpcValuePose(const double* pose);
XmlRpcValueStruct* toXmlRpcValuePose(const kbx::VectorXd<double, 6>& pose);

XmlRpcValueArray* toXmlRpcValueArray(const kbx::VectorXd<double, 6>& values);
XmlRpcValueArray* toXmlRpcValueArray(const std::vector<double>& values);
// Each unsigned value taken as a 32-bit signed integer.
XmlRpcValueArray* toXmlRpcValueArray(const std::vector<unsigned int>& values);
// Strings decoded as UTF-8; a null pointer gives an empty text.
XmlRpcValueArray* fromStdVectorString(const std::vector<const char*>& strings);
XmlRpcValueArray* fromStdVectorChar(const std::vector<unsigned char>& bytes);

// "[2,9]": the bytes as decimal numbers, no spaces.
std::string toNumericJsonArrayString(const std::vector<unsigned char>& bytes);

} // namespace XmlRpcValueConverters
} // namespace HttpCommunication
