/*
 * Moves numbers between XML-RPC values and plain containers. Readers never fail: through the typed
 * views and the invalid value, a wrong type or missing element reads as 0.0 or an empty container.
 * Writers build a new array or struct, hand it to the caller, and let it own each element they
 * append or insert.
 */
#include "xmlrpc/XmlRpcValueConverters.h"

#include "kbx/TruncateSaturated.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueBool.h"
#include "xmlrpc/XmlRpcValueDouble.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

#include <QStringList>

namespace HttpCommunication::XmlRpcValueConverters {

namespace {

// Pose member names in vector order, shared by fromPose and toXmlRpcValuePose so that index 3 is
// rx both ways.
const char* const poseMemberNames[6] = {"x", "y", "z", "rx", "ry", "rz"};

template <typename Result, typename Convert>
std::vector<Result> convertElements(const XmlRpcValue& value, Convert convert)
{
    // A non-array yields XmlRpcValueArray::empty(), of size 0, so the result is an empty vector.
    const XmlRpcValueArray& array = *value.toArray();
    std::vector<Result> results;
    results.reserve(static_cast<size_t>(array.size()));
    for (int i = 0; i < array.size(); ++i)
        results.push_back(convert(*array.at(i)));
    return results;
}

template <std::size_t N>
kbx::VectorXd<double, N> toFixedVector(const XmlRpcValueArray& array)
{
    // at past the end gives the invalid value, read as 0.0: the array [1, 2] with N = 3 gives (1,
    // 2, 0).
    kbx::VectorXd<double, N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = toDouble(*array.at(static_cast<int>(i)));
    return result;
}

template <typename Element, typename Container>
XmlRpcValueArray* toArrayOf(const Container& values)
{
    auto* array = new XmlRpcValueArray;
    for (const auto& value : values)
        array->append(new Element(value));
    return array;
}

} // namespace

double toDouble(const XmlRpcValue& value)
{
    // Strings, dates, Base64, arrays and structs fall through every check to 0.0.
    if (value.isDouble())
        return value.toDouble()->value();
    if (value.isInt32())
        return value.toInt32()->value();
    if (value.isBoolean())
        return value.toBool()->value() ? 1.0 : 0.0;
    return 0.0;
}

std::vector<double> toStdVector(const XmlRpcValue& value)
{
    return convertElements<double>(value, [](const XmlRpcValue& element) { return toDouble(element); });
}

std::vector<unsigned int> toStdVectorUInt(const XmlRpcValue& value)
{
    return convertElements<unsigned int>(value, [](const XmlRpcValue& element) {
        // Goes through a 64-bit integer, then the cast keeps the low 32 bits: 4294967298.0 becomes
        // 4294967298 and then 2.
        return static_cast<unsigned int>(kbx::truncateSaturated<qint64>(toDouble(element)));
    });
}

std::vector<std::vector<double>> toStdVectorOfDoubleVectors(const XmlRpcValue& value)
{
    // Each element is read as an array, so a scalar one gives an empty row: [[1, 2], 3] gives {{1,
    // 2}, {}}.
    return convertElements<std::vector<double>>(value, [](const XmlRpcValue& element) { return toStdVector(element); });
}

std::valarray<double> toStdValarray(const XmlRpcValue& value)
{
    const std::vector<double> values = toStdVector(value);
    return std::valarray<double>(values.data(), values.size());
}

kbx::VectorXd<double, 2> toVector2dDbl(const XmlRpcValueArray& array) { return toFixedVector<2>(array); }
kbx::VectorXd<double, 3> toVector3dDbl(const XmlRpcValueArray& array) { return toFixedVector<3>(array); }
kbx::VectorXd<double, 4> toVector4dDbl(const XmlRpcValueArray& array) { return toFixedVector<4>(array); }
kbx::VectorXd<double, 6> toVector6dDbl(const XmlRpcValueArray& array) { return toFixedVector<6>(array); }
kbx::VectorXd<double, 7> toVector7dDbl(const XmlRpcValueArray& array) { return toFixedVector<7>(array); }

kbx::VectorXd<double, 6> fromPose(const XmlRpcValueStruct& pose)
{
    kbx::VectorXd<double, 6> result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = pose.value(QLatin1String(poseMemberNames[i]))->toDouble()->value();
    return result;
}

XmlRpcValueStruct* toXmlRpcValuePose(const double* pose)
{
    auto* result = new XmlRpcValueStruct;
    for (std::size_t i = 0; i < 6; ++i)
        result->insert(QLatin1String(poseMemberNames[i]), new XmlRpcValueDouble(pose[i]));
    return result;
}

XmlRpcValueStruct* toXmlRpcValuePose(const kbx::VectorXd<double, 6>& pose) { return toXmlRpcValuePose(pose.data()); }

XmlRpcValueArray* toXmlRpcValueArray(const kbx::VectorXd<double, 6>& values)
{
    return toArrayOf<XmlRpcValueDouble>(values);
}

XmlRpcValueArray* toXmlRpcValueArray(const std::vector<double>& values)
{
    return toArrayOf<XmlRpcValueDouble>(values);
}

XmlRpcValueArray* toXmlRpcValueArray(const std::vector<unsigned int>& values)
{
    auto* array = new XmlRpcValueArray;
    for (unsigned int value : values)
        array->append(new XmlRpcValueInt32(static_cast<qint32>(value)));
    return array;
}

XmlRpcValueArray* fromStdVectorString(const std::vector<const char*>& strings)
{
    auto* array = new XmlRpcValueArray;
    for (const char* text : strings)
        array->append(new XmlRpcValueString(text ? QString::fromUtf8(text) : QString()));
    return array;
}

XmlRpcValueArray* fromStdVectorChar(const std::vector<unsigned char>& bytes)
{
    return toArrayOf<XmlRpcValueInt32>(bytes);
}

std::string toNumericJsonArrayString(const std::vector<unsigned char>& bytes)
{
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ',';
        // to_string promotes the byte to int, so it prints as a number from 0 to 255; an empty
        // vector gives [].
        text += std::to_string(bytes[i]);
    }
    return text + "]";
}

} // namespace HttpCommunication::XmlRpcValueConverters
