/*
 * Tests the XML-RPC value classes and the helpers that convert between them and plain containers.
 * A parameterized suite builds each kind of value and checks its type tag, its text form, and that
 * a clone prints the same text. The other tests cover several behaviours: typed views of another
 * type fall back to shared empty objects, out-of-range lookups give the single invalid value,
 * structs reject duplicate names and sort members, copies are deep, and assignment converts its
 * argument. Values created with new are handed to an array, a struct or a unique_ptr, which then
 * deletes them.
 */
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueBase64.h"
#include "xmlrpc/XmlRpcValueBool.h"
#include "xmlrpc/XmlRpcValueConverters.h"
#include "xmlrpc/XmlRpcValueDateTime.h"
#include "xmlrpc/XmlRpcValueDouble.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueInvalid.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

#include "CaseName.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace HttpCommunication;

namespace {

// Appends the elements in list order, so {1, 2, 3} prints as "[1, 2, 3]". Callers delete only the
// returned array and never the elements, so the array is left to own them.
XmlRpcValueArray* arrayOf(std::initializer_list<XmlRpcValue*> elements)
{
    auto* array = new XmlRpcValueArray;
    for (XmlRpcValue* element : elements)
        array->append(element);
    return array;
}

// One row of the text-form table. make is a factory, so each test run builds and owns a fresh
// value.
struct TextCase
{
    const char* description;
    std::function<XmlRpcValue*()> make;
    const char* typeString;
    QString valueString;
};

// gtest calls this to print a parameter, so a failure shows the description rather than raw bytes
// of the std::function.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.description; }

class ValueTextTest : public ::testing::TestWithParam<TextCase>
{
};

} // namespace

// The clone check fails if clone() loses content, such as the nested members of an array or
// struct.
TEST_P(ValueTextTest, HasItsTagAndTextForm)
{
    const std::unique_ptr<XmlRpcValue> value(GetParam().make());
    EXPECT_EQ(value->typeString(), QString::fromLatin1(GetParam().typeString));
    EXPECT_EQ(value->valueString(), GetParam().valueString);
    const std::unique_ptr<XmlRpcValue> copy(value->clone());
    EXPECT_EQ(copy->valueString(), GetParam().valueString);
}

// Doubles print with six significant digits, as printf's %g does: 1234567 rounds to 1.23457e+06
// and 0.00001 switches to exponent form. A UTC date-time gets a trailing Z and a null one prints
// nothing. Base64 of 00 FF 10 groups its 24 bits as 000000 001111 111100 010000, which gives
// "AP8Q". Test names come from each description through caseName.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueTextTest,
    ::testing::Values(
        TextCase{"int", [] { return new XmlRpcValueInt32(42); }, "i4", "42"},
        TextCase{"negative int", [] { return new XmlRpcValueInt32(-2147483647 - 1); }, "i4", "-2147483648"},
        TextCase{"true", [] { return new XmlRpcValueBool(true); }, "boolean", "1"},
        TextCase{"false", [] { return new XmlRpcValueBool(false); }, "boolean", "0"},
        TextCase{"string", [] { return new XmlRpcValueString("a <b>"); }, "string", "a <b>"},
        TextCase{"double 0.1", [] { return new XmlRpcValueDouble(0.1); }, "double", "0.1"},
        TextCase{"double 2.5", [] { return new XmlRpcValueDouble(2.5); }, "double", "2.5"},
        TextCase{"double 100", [] { return new XmlRpcValueDouble(100.0); }, "double", "100"},
        TextCase{"double 1234567", [] { return new XmlRpcValueDouble(1234567.0); }, "double", "1.23457e+06"},
        TextCase{"double 1e-5", [] { return new XmlRpcValueDouble(0.00001); }, "double", "1e-05"},
        TextCase{"date-time",
                 [] { return new XmlRpcValueDateTime(QDateTime(QDate(2025, 12, 14), QTime(8, 5, 9))); },
                 "dateTime.iso8601", "2025-12-14T08:05:09"},
        TextCase{"UTC date-time",
                 [] { return new XmlRpcValueDateTime(QDateTime(QDate(2025, 12, 14), QTime(8, 5, 9), Qt::UTC)); },
                 "dateTime.iso8601", "2025-12-14T08:05:09Z"},
        TextCase{"null date-time", [] { return new XmlRpcValueDateTime(QDateTime()); }, "dateTime.iso8601", ""},
        TextCase{"base64", [] { return new XmlRpcValueBase64(QByteArray("\x00\xff\x10", 3)); }, "base64", "AP8Q"},
        TextCase{"array", [] { return arrayOf({new XmlRpcValueInt32(1), new XmlRpcValueInt32(2),
                                               new XmlRpcValueInt32(3)}); },
                 "array", "[1, 2, 3]"},
        TextCase{"empty array", [] { return new XmlRpcValueArray; }, "array", "[]"},
        TextCase{"struct",
                 [] {
                     // Members are inserted as x and then s, yet the expected text lists 's'
                     // first, because the struct prints in name order.
                     auto* s = new XmlRpcValueStruct;
                     s->insert("x", new XmlRpcValueDouble(1.5));
                     s->insert("s", new XmlRpcValueString("a"));
                     return s;
                 },
                 "struct", "{'s': a, 'x': 1.5}"},
        TextCase{"empty struct", [] { return new XmlRpcValueStruct; }, "struct", "{}"}),
    [](const auto& info) { return caseName(info.param.description); });

// toX() on a value's own type returns the value itself. Any other type returns that type's shared
// empty() object holding a default value, so it never converts.
TEST(XmlRpcValueTest, TypedViewsOfAnotherTypeAreTheSharedEmptyObjects)
{
    const XmlRpcValueInt32 seven(7);
    EXPECT_EQ(seven.toInt32(), &seven);
    EXPECT_EQ(seven.toDouble(), XmlRpcValueDouble::empty());
    EXPECT_EQ(seven.toDouble()->value(), 0.0);
    EXPECT_EQ(XmlRpcValueConverters::toDouble(seven), 7.0);
    // Even a 2.5 double or a true bool gives 0 through the Int32 view, because nothing is
    // converted.
    EXPECT_EQ(XmlRpcValueDouble(2.5).toInt32()->value(), 0);
    EXPECT_EQ(XmlRpcValueBool(true).toInt32()->value(), 0);
    EXPECT_EQ(seven.toArray()->size(), 0);
    EXPECT_EQ(seven.toStruct()->size(), 0);
    EXPECT_TRUE(seven.toString()->value().isNull());
    EXPECT_TRUE(seven.toDateTime()->value().isNull());
    EXPECT_TRUE(seven.toBase64()->value().isEmpty());
    EXPECT_FALSE(seven.toBool()->value());
}

TEST(XmlRpcValueTest, TheInvalidValueIsUniqueAndEmpty)
{
    // getUniqueInstance returns one shared object. Its clone is nullptr and its typed views are
    // the same empty singletons as those of any mismatched type.
    const XmlRpcValueInvalid& invalid = XmlRpcValueInvalid::getUniqueInstance();
    EXPECT_TRUE(invalid.isInvalid());
    EXPECT_EQ(invalid.clone(), nullptr);
    EXPECT_TRUE(invalid.typeString().isEmpty());
    EXPECT_TRUE(invalid.valueString().isEmpty());
    EXPECT_EQ(invalid.toInt32(), XmlRpcValueInt32::empty());
    EXPECT_FALSE(invalid.isInt32() || invalid.isArray() || invalid.isStruct() || invalid.isString());
}

TEST(XmlRpcValueTest, ArrayOutsideItsElementsGivesTheInvalidValue)
{
    const std::unique_ptr<XmlRpcValueArray> array(arrayOf({new XmlRpcValueInt32(5)}));
    EXPECT_EQ(array->at(0)->toInt32()->value(), 5);
    // With one element, both -1 and 1 lie outside the valid range and return the invalid
    // singleton. Chained calls on it still yield 0 instead of crashing.
    for (int i : {-1, 1}) {
        EXPECT_EQ(array->at(i), &XmlRpcValueInvalid::getUniqueInstance());
        EXPECT_EQ(array->at(i)->toInt32()->value(), 0);
    }
}

TEST(XmlRpcValueTest, StructKeepsTheFirstOfTwoMembersAndOrdersByName)
{
    XmlRpcValueStruct members;
    EXPECT_TRUE(members.insert("a", new XmlRpcValueInt32(1)));
    EXPECT_TRUE(members.insert("Z", new XmlRpcValueInt32(2)));
    EXPECT_FALSE(members.insert("a", new XmlRpcValueInt32(3))); // deleted: LeakSanitizer would tell
    EXPECT_EQ(members.size(), 2);
    EXPECT_EQ(members.value("a")->toInt32()->value(), 1);
    // "Z" sorts before "a" because the uppercase code point 0x5A is below 0x61, so index 1 is "a".
    EXPECT_EQ(members.name(0), "Z");
    EXPECT_EQ(members.name(1), "a");
    EXPECT_EQ(members.value(1)->toInt32()->value(), 1);
    // An out-of-range index gives a null name and the invalid value, as a missing name does.
    EXPECT_TRUE(members.name(2).isNull());
    EXPECT_TRUE(members.value(-1)->isInvalid());
    EXPECT_TRUE(members.value("b")->isInvalid());
}

TEST(XmlRpcValueTest, CopiesAreDeepAndIndependent)
{
    auto* inner = new XmlRpcValueStruct;
    inner->insert("k", arrayOf({new XmlRpcValueString("v")}));
    const std::unique_ptr<XmlRpcValueArray> original(arrayOf({inner, new XmlRpcValueBase64("xyz")}));
    const std::unique_ptr<XmlRpcValue> copy(original->clone());
    ASSERT_TRUE(copy->isArray());
    // Different pointers for the nested struct show that clone copied the elements instead of
    // sharing them. Base64 of "xyz" is "eHl6".
    EXPECT_NE(copy->toArray()->at(0), original->at(0));
    EXPECT_EQ(copy->valueString(), "[{'k': [v]}, eHl6]");
}

TEST(XmlRpcValueTest, AssignmentsReplaceTheValue)
{
    XmlRpcValueInt32 number(1);
    // Assigning a double truncates toward zero, so 2.9 becomes 2 and -2.9 becomes -2. A value of
    // 1e12 is too large and clamps to the qint32 maximum.
    number = 2.9;
    EXPECT_EQ(number.value(), 2);
    number = -2.9;
    EXPECT_EQ(number.value(), -2);
    number = 1e12;
    EXPECT_EQ(number.value(), std::numeric_limits<qint32>::max());
    XmlRpcValueString text("a");
    text = QString("b");
    EXPECT_EQ(text.value(), "b");
}

TEST(XmlRpcValueConvertersTest, ConvertArraysToPlainContainers)
{
    using namespace XmlRpcValueConverters;
    const std::unique_ptr<XmlRpcValueArray> mixed(
        arrayOf({new XmlRpcValueInt32(2), new XmlRpcValueDouble(9.7), new XmlRpcValueBool(true)}));
    // Each element goes through the number conversion: 9.7 truncates to 9 and true becomes 1.
    EXPECT_EQ(toStdVectorUInt(*mixed), (std::vector<unsigned int>{2, 9, 1}));
    EXPECT_EQ(toStdVector(*mixed), (std::vector<double>{2.0, 9.7, 1.0}));
    EXPECT_EQ(toStdValarray(*mixed).size(), 3u);
    const std::unique_ptr<XmlRpcValueArray> negative(arrayOf({new XmlRpcValueDouble(-1.0), new XmlRpcValueDouble(2.9)}));
    // The expected 4294967295 is -1 wrapped modulo 2^32.
    EXPECT_EQ(toStdVectorUInt(*negative), (std::vector<unsigned int>{4294967295u, 2}));
    // A value that is not an array gives an empty vector, and a string such as "3" is not parsed,
    // so it gives 0.
    EXPECT_TRUE(toStdVector(XmlRpcValueInt32(1)).empty());
    EXPECT_EQ(toDouble(XmlRpcValueString("3")), 0.0);

    const std::unique_ptr<XmlRpcValueArray> nested(arrayOf({arrayOf({new XmlRpcValueInt32(1)}), new XmlRpcValueInt32(4)}));
    // A non-array element becomes an empty inner vector instead of failing.
    EXPECT_EQ(toStdVectorOfDoubleVectors(*nested), (std::vector<std::vector<double>>{{1.0}, {}}));
    EXPECT_EQ(toVector3dDbl(*mixed), (kbx::VectorXd<double, 3>{2.0, 9.7, 1.0}));
    // A fixed-size vector longer than the array is padded with 0.
    EXPECT_EQ(toVector4dDbl(*mixed), (kbx::VectorXd<double, 4>{2.0, 9.7, 1.0, 0.0}));
}

TEST(XmlRpcValueConvertersTest, ConvertPlainContainersToValues)
{
    using namespace XmlRpcValueConverters;
    // Output is compact JSON with no spaces after commas.
    EXPECT_EQ(toNumericJsonArrayString({9, 2}), "[9,2]");
    EXPECT_EQ(toNumericJsonArrayString({}), "[]");
    const std::unique_ptr<XmlRpcValueArray> ints(toXmlRpcValueArray(std::vector<unsigned int>{1, 4294967295u}));
    // 4294967295u stored as an Int32 reads back as -1.
    EXPECT_EQ(ints->valueString(), "[1, -1]");
    EXPECT_TRUE(ints->at(0)->isInt32());
    const std::unique_ptr<XmlRpcValueArray> doubles(toXmlRpcValueArray(std::vector<double>{0.5}));
    EXPECT_TRUE(doubles->at(0)->isDouble());
    // Input is read as UTF-8, and a null pointer yields an empty string.
    const std::unique_ptr<XmlRpcValueArray> strings(fromStdVectorString({"\xc3\xa9t\xc3\xa9", nullptr}));
    EXPECT_EQ(strings->at(0)->toString()->value(), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    EXPECT_TRUE(strings->at(1)->toString()->value().isEmpty());
    const std::unique_ptr<XmlRpcValueArray> bytes(fromStdVectorChar({0, 255}));
    // 255 prints as 255 and not as -1, so the bytes are treated as unsigned.
    EXPECT_EQ(bytes->valueString(), "[0, 255]");
}

TEST(XmlRpcValueConvertersTest, PosesGoBothWays)
{
    using namespace XmlRpcValueConverters;
    const kbx::VectorXd<double, 6> pose{1, 2, 3, 4, 5, 6};
    const std::unique_ptr<XmlRpcValueStruct> value(toXmlRpcValuePose(pose));
    // The six components map to x, y, z, rx, ry and rz, and they print in name order.
    EXPECT_EQ(value->valueString(), "{'rx': 4, 'ry': 5, 'rz': 6, 'x': 1, 'y': 2, 'z': 3}");
    EXPECT_EQ(fromPose(*value), pose);
    XmlRpcValueStruct partial;
    partial.insert("x", new XmlRpcValueInt32(7));
    partial.insert("y", new XmlRpcValueDouble(8));
    // The expected vector keeps 0 for x even though x is 7. fromPose reads through the double
    // view, so an Int32 member gives 0, and absent members also give 0.
    EXPECT_EQ(fromPose(partial), (kbx::VectorXd<double, 6>{0, 8, 0, 0, 0, 0}));
    const std::unique_ptr<XmlRpcValueArray> six(toXmlRpcValueArray(pose));
    EXPECT_EQ(toVector6dDbl(*six), pose);
    // Reading seven components from six pads the last one with 0.
    EXPECT_EQ(toVector7dDbl(*six)[6], 0.0);
}
