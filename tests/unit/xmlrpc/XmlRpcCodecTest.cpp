/*
 * Checks how XmlRpcRequest decodes the value inside each param element, and how requests encode
 * values back into XML-RPC text. The parameterised ReadValueTest wraps one param's content in a
 * fixed methodCall through readParams. It then compares the decoded type name and valueString,
 * including the fallbacks for malformed, unknown or differently-cased input. The other tests cover
 * how undecodable params are skipped, the result of XmlRpcMessage::populateParameterSet, the exact
 * Indented and Compact layouts, and that writing then reading a request gives the same text in
 * both formats.
 */
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcValueArray.h"
#include "xmlrpc/XmlRpcValueBase64.h"
#include "xmlrpc/XmlRpcValueDateTime.h"
#include "xmlrpc/XmlRpcValueDouble.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"
#include "xmlrpc/XmlRpcValueStruct.h"

#include "CaseName.h"

#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;

namespace {

// Builds a complete methodCall named "m" around the given params content, so each case spells out
// only the part under test.
QString callWithParams(const QString& params)
{
    return "<?xml version=\"1.0\"?><methodCall><methodName>m</methodName><params>" + params +
           "</params></methodCall>";
}

// The parameters read from a call whose params element holds the given text.
std::unique_ptr<XmlRpcRequest> readParams(const QString& params)
{
    // ASSERT_TRUE cannot be used here because it returns from a function that must yield a value;
    // EXPECT_TRUE records a rejected init and still hands the request back for the caller's own
    // checks.
    auto request = std::make_unique<XmlRpcRequest>();
    EXPECT_TRUE(request->init(callWithParams(params)));
    return request;
}

// One read case: the content of a single param, the type name the decoded parameter must report,
// and its expected text.
struct ReadCase
{
    const char* description;
    const char* value; // the content of one param element
    const char* typeString; // nullptr: the parameter is left out
    // Compared with valueString(), which renders containers as in "[1, x]" or "{'x': 1, 'y': 2}".
    QString valueString;
};

// gtest calls this overload to print a parameter, so failure messages show the short description
// instead of the raw struct bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.description; }

class ReadValueTest : public ::testing::TestWithParam<ReadCase>
{
};

} // namespace

TEST_P(ReadValueTest, ReadsTheValueOfAParam)
{
    const ReadCase& c = GetParam();
    // QString::arg substitutes %1 as it is, so the markup in c.value reaches the parser unchanged
    // inside one param element.
    const auto request = readParams(QString("<param>%1</param>").arg(c.value));
    // A null type name means the decoder must drop the whole param, which leaves an empty
    // parameter set rather than an invalid entry.
    if (!c.typeString) {
        EXPECT_EQ(request->parameterSet().size(), 0);
        return;
    }
    // ASSERT stops the test before at(0) is dereferenced when the set does not hold exactly one
    // parameter.
    ASSERT_EQ(request->parameterSet().size(), 1);
    const XmlRpcValue* value = request->parameterSet().at(0)->value();
    EXPECT_EQ(value->typeString(), QString::fromLatin1(c.typeString));
    EXPECT_EQ(value->valueString(), c.valueString);
}

// The expected values record the decoder's fallbacks. An int that is out of range, not a number or
// empty reads as 0, and blanks around it are trimmed. A boolean reads 1 only when its text is the
// number 1 (" 01 " qualifies), so "true" and "2" read as 0. A string of blanks becomes empty,
// while bare text keeps its blanks. A double with a comma reads as 0. Struct members come out
// sorted by name, and the first of two equal names wins. A comment or foreign node ends an array
// or struct, and element names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Codec, ReadValueTest,
    ::testing::Values(
        ReadCase{"i4", "<value><i4>7</i4></value>", "i4", "7"},
        ReadCase{"int alias", "<value><int>7</int></value>", "i4", "7"},
        ReadCase{"bare text is a string", "<value>7</value>", "string", "7"},
        ReadCase{"bare text keeps blanks", "<value>  a </value>", "string", "  a "},
        ReadCase{"int with blanks and sign", "<value><i4> -12 </i4></value>", "i4", "-12"},
        ReadCase{"int out of range", "<value><i4>2147483648</i4></value>", "i4", "0"},
        ReadCase{"int not a number", "<value><i4>x</i4></value>", "i4", "0"},
        ReadCase{"int without text", "<value><i4/></value>", "i4", "0"},
        ReadCase{"boolean true text is false", "<value><boolean>true</boolean></value>", "boolean", "0"},
        ReadCase{"boolean 1", "<value><boolean>1</boolean></value>", "boolean", "1"},
        ReadCase{"bool alias 01", "<value><bool> 01 </bool></value>", "boolean", "1"},
        ReadCase{"boolean 2", "<value><boolean>2</boolean></value>", "boolean", "0"},
        ReadCase{"string of blanks is empty", "<value><string>   </string></value>", "string", ""},
        ReadCase{"string escaped", "<value><string>a &lt;&amp;&gt; b</string></value>", "string", "a <&> b"},
        ReadCase{"string CDATA", "<value><string><![CDATA[<x>]]></string></value>", "string", "<x>"},
        ReadCase{"string holding an element", "<value><string><b>x</b></string></value>", "string", ""},
        ReadCase{"double", "<value><double>-2.5e3</double></value>", "double", "-2500"},
        ReadCase{"double comma", "<value><double>2,5</double></value>", "double", "0"},
        ReadCase{"date extended", "<value><dateTime.iso8601>2025-12-14T08:05:09</dateTime.iso8601></value>",
                 "dateTime.iso8601", "2025-12-14T08:05:09"},
        ReadCase{"date basic", "<value><dateTime.iso8601>19980717T14:08:55</dateTime.iso8601></value>",
                 "dateTime.iso8601", "1998-07-17T14:08:55"},
        ReadCase{"date garbage", "<value><dateTime.iso8601>soon</dateTime.iso8601></value>", "dateTime.iso8601",
                 ""},
        ReadCase{"base64", "<value><base64>aGVs\nbG8=</base64></value>", "base64", "aGVsbG8="},
        ReadCase{"array", "<value><array><data><value><i4>1</i4></value><value>x</value></data></array></value>",
                 "array", "[1, x]"},
        ReadCase{"empty array", "<value><array><data/></array></value>", "array", "[]"},
        ReadCase{"array without data", "<value><array><value><i4>1</i4></value></array></value>", nullptr, ""},
        ReadCase{"comment ends an array",
                 "<value><array><data><value>1</value><!-- c --><value>2</value></data></array></value>", "array",
                 "[1]"},
        ReadCase{"unknown element left out of an array",
                 "<value><array><data><value><nil/></value><value><i4>2</i4></value></data></array></value>",
                 "array", "[2]"},
        ReadCase{"struct members in name order",
                 "<value><struct><member><name>y</name><value><i4>2</i4></value></member>"
                 "<member><value><i4>1</i4></value><name>x</name></member></struct></value>",
                 "struct", "{'x': 1, 'y': 2}"},
        ReadCase{"struct keeps the first of two members",
                 "<value><struct><member><name>x</name><value>a</value></member>"
                 "<member><name>x</name><value>b</value></member></struct></value>",
                 "struct", "{'x': a}"},
        ReadCase{"struct member without name or with unknown value",
                 "<value><struct><member><value>a</value></member>"
                 "<member><name>u</name><value><nil/></value></member></struct></value>",
                 "struct", "{'': a}"},
        ReadCase{"struct ends at a foreign node",
                 "<value><struct><member><name>a</name><value>1</value></member><x/>"
                 "<member><name>b</name><value>2</value></member></struct></value>",
                 "struct", "{'a': 1}"},
        ReadCase{"unknown type", "<value><nil/></value>", nullptr, ""},
        ReadCase{"empty value", "<value></value>", nullptr, ""},
        ReadCase{"value holding a comment", "<value><!-- c --></value>", nullptr, ""},
        ReadCase{"names in another case", "<value><I4>1</I4></value>", nullptr, ""},
        ReadCase{"value in another case", "<Value><i4>1</i4></Value>", nullptr, ""},
        ReadCase{"param not starting with value", "<x/><value><i4>1</i4></value>", nullptr, ""}),
    [](const auto& info) { return caseName(info.param.description); });

// The second param holds the unknown nil type and is dropped, and the comment and the other
// element between params are skipped, so the third param moves up to index 1.
TEST(XmlRpcCodecTest, AnUnrecognisedParamIsLeftOutAndTheOthersMoveUp)
{
    const auto request = readParams("<param><value><i4>1</i4></value></param>"
                                    "<param><value><nil/></value></param>"
                                    "<!-- comment --><other/>"
                                    "<param><value><i4>3</i4></value></param>");
    ASSERT_EQ(request->parameterSet().size(), 2);
    EXPECT_EQ(request->parameterSet().at(0)->value()->toInt32()->value(), 1);
    EXPECT_EQ(request->parameterSet().at(1)->value()->toInt32()->value(), 3);
    // at() one past the last parameter is expected to return a value that reports itself invalid
    // instead of failing.
    EXPECT_TRUE(request->parameterSet().at(2)->value()->isInvalid());
}

TEST(XmlRpcCodecTest, AnEmptyParamsElementGivesAnEmptySet)
{
    QDomDocument doc;
    doc.setContent(QString("<params/>"));
    XmlRpcParameterSet set;
    // Called directly on a bare params root: for one without any param child, it is expected to
    // report false and add nothing.
    EXPECT_FALSE(XmlRpcMessage::populateParameterSet(doc.documentElement(), set));
    EXPECT_EQ(set.size(), 0);
}

// The Indented layout puts every element on its own line, indented by one space per nesting level,
// while a scalar such as i4 stays on one line with its text.
TEST(XmlRpcCodecTest, WritesTheIndentedLayout)
{
    XmlRpcRequest request;
    auto* set = new XmlRpcParameterSet;
    set->parameters.push_back(std::make_unique<XmlRpcParameter>(new XmlRpcValueInt32(42)));
    // init with a method name and a parameter set builds a request to write, whereas init with XML
    // text parses one.
    request.init("m", set);
    EXPECT_EQ(request.toXmlRpc(XmlRpcMessage::Indented), QByteArray("<?xml version=\"1.0\"?>\n"
                                                                    "<methodCall>\n"
                                                                    " <methodName>m</methodName>\n"
                                                                    " <params>\n"
                                                                    "  <param>\n"
                                                                    "   <value>\n"
                                                                    "    <i4>42</i4>\n"
                                                                    "   </value>\n"
                                                                    "  </param>\n"
                                                                    " </params>\n"
                                                                    "</methodCall>\n"));
}

TEST(XmlRpcCodecTest, WritesEveryTypeCompactlyWithStructMembersInNameOrder)
{
    auto* members = new XmlRpcValueStruct;
    members->insert("b", new XmlRpcValueString(""));
    members->insert("a", new XmlRpcValueDouble(1234567.0));
    auto* array = new XmlRpcValueArray;
    array->append(members);
    array->append(new XmlRpcValueArray);
    array->append(new XmlRpcValueStruct);
    array->append(new XmlRpcValueString("<&>"));
    array->append(new XmlRpcValueBase64("hi"));
    array->append(new XmlRpcValueDateTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))));
    auto* set = new XmlRpcParameterSet;
    set->parameters.push_back(std::make_unique<XmlRpcParameter>(array));
    XmlRpcRequest request;
    request.init("m", set);
    // The expected Compact text has no whitespace after the declaration's line end. Members
    // inserted as b then a are written as a then b. 1234567.0 gets six significant digits, as
    // 1.23457e+06. An empty string keeps open and close tags, while an empty array writes data/
    // and an empty struct writes struct/. In "<&>" only < and & are escaped. The bytes "hi" become
    // aGk=, and the date time uses the extended ISO form.
    EXPECT_EQ(request.toXmlRpc(XmlRpcMessage::Compact),
              QByteArray("<?xml version=\"1.0\"?>\n<methodCall><methodName>m</methodName><params><param><value>"
                         "<array><data>"
                         "<value><struct><member><name>a</name><value><double>1.23457e+06</double></value></member>"
                         "<member><name>b</name><value><string></string></value></member></struct></value>"
                         "<value><array><data/></array></value>"
                         "<value><struct/></value>"
                         "<value><string>&lt;&amp;></string></value>"
                         "<value><base64>aGk=</base64></value>"
                         "<value><dateTime.iso8601>2025-01-02T03:04:05</dateTime.iso8601></value>"
                         "</data></array></value></param></params></methodCall>"));
}

TEST(XmlRpcCodecTest, WhatItWritesItReadsBack)
{
    // The input mixes escaped and non-ASCII string text, the int32 lower bound, a boolean, a
    // double and base64 data, so the round trip covers escaping and the number formats of each
    // scalar kind used here.
    const auto original = readParams(
        "<param><value><struct><member><name>s</name><value><string>\xc3\xa9 &amp; \xe2\x82\xac</string></value>"
        "</member><member><name>n</name><value><array><data><value><i4>-2147483648</i4></value>"
        "<value><boolean>1</boolean></value><value><double>0.5</double></value></data></array></value></member>"
        "</struct></value></param><param><value><base64>AAEC</base64></value></param>");
    for (auto format : {XmlRpcMessage::Indented, XmlRpcMessage::Compact}) {
        XmlRpcRequest copy;
        // The written bytes are converted from UTF-8 before being parsed again; comparing the
        // second writing with the first, rather than with the input, checks that writing and
        // reading are stable in each format.
        ASSERT_TRUE(copy.init(QString::fromUtf8(original->toXmlRpc(format))));
        EXPECT_EQ(copy.toXmlRpc(format), original->toXmlRpc(format));
        ASSERT_EQ(copy.parameterSet().size(), 2);
        // The decoded struct lists n before s because members are sorted, and the escaped
        // ampersand comes back as a plain &.
        EXPECT_EQ(copy.parameterSet().at(0)->value()->valueString(),
                  QString::fromUtf8("{'n': [-2147483648, 1, 0.5], 's': \xc3\xa9 & \xe2\x82\xac}"));
    }
}
