/*
 * Checks the documentation text that XML-RPC parameter validators, request validators, methods and
 * method sets produce as plain text, short HTML and long HTML. Each DocCase holds a render
 * function that builds its objects afresh on every call, renders one form and returns it. The
 * single parameterised test compares that text exactly with the expected string. Helpers such as
 * text, method and synopsis turn a builder and a chosen form into such a render function, while
 * slaveId, pair, point and the others build the validators the cases share. The expected strings
 * record the present output exactly, including missing line ends, swapped forms and mark-up passed
 * through as it is.
 */
#include "xmlrpc/XmlRpcMethodSet.h"
#include "xmlrpc/XmlRpcRequestParamValidatorArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorBool.h"
#include "xmlrpc/XmlRpcRequestParamValidatorBooleanArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorDouble.h"
#include "xmlrpc/XmlRpcRequestParamValidatorInt32.h"
#include "xmlrpc/XmlRpcRequestParamValidatorInvalid.h"
#include "xmlrpc/XmlRpcRequestParamValidatorNumericArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorNumericValue.h"
#include "xmlrpc/XmlRpcRequestParamValidatorPossibleIntValues.h"
#include "xmlrpc/XmlRpcRequestParamValidatorString.h"
#include "xmlrpc/XmlRpcRequestParamValidatorStruct.h"
#include "xmlrpc/XmlRpcRequestParamValidatorXor.h"
#include "xmlrpc/XmlRpcRequestValidator.h"

#include "CaseName.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;

// Named, so that a unity build may join this file with the other validator tests.
namespace xmlrpc_documentation_test {

using Validator = XmlRpcRequestParamValidator;
using Text = QString (Validator::*)() const;
// Pointers to the three const rendering members of the validator base, so text() can pick a form
// at run time.
constexpr Text plain = &Validator::toPlainText;
constexpr Text shortHtml = &Validator::shortToHtml;
constexpr Text longHtml = &Validator::longToHtml;

// A method that only documents itself.
class DocumentedMethod : public XmlRpcMethodBase
{
public:
    using XmlRpcMethodBase::XmlRpcMethodBase;
    // No test here calls it; a method only needs a name, a validator and a return type to render
    // its documentation.
    XmlRpcResponse* execute(const XmlRpcRequest*) const override { return nullptr; }
};

// The text of a freshly built validator.
std::function<QString()> text(std::function<Validator*()> build, Text form)
{
    // The builder and form are copied into the closure, so it stays valid after text() returns;
    // each call builds a new validator, and the unique_ptr deletes it once its text has been
    // taken.
    return [build, form] {
        const std::unique_ptr<Validator> validator(build());
        // ->* applies the chosen member pointer to the validator, so plain ends up calling
        // toPlainText.
        return (validator.get()->*form)();
    };
}

// An int32 validator named slaveId accepting 1 to 9, rendered as "A value in: [1, 9]"; many cases
// reuse it, each time as a new object.
Validator* slaveId() { return new XmlRpcRequestParamValidatorInt32("slaveId", 1, 9); }

// Adds the given validators in list order, which fixes their order in every rendered text, then
// sets the free-text description; an empty list gives a validator with no parameters.
XmlRpcRequestValidator* requestOf(std::initializer_list<Validator*> parameters, const QString& description = {})
{
    auto* validator = new XmlRpcRequestValidator;
    for (Validator* parameter : parameters)
        validator->addParamValidator(parameter);
    // The description appears in a method's plain text, as the getFault case shows, but not in the
    // request validator's own plain text, where "ignored" never shows up.
    validator->description = description;
    return validator;
}

XmlRpcRequestValidator* optionalSlaveId()
{
    auto* validator = new XmlRpcRequestValidator;
    // Registered as optional, the parameter is shown in square brackets in the method synopsis.
    validator->addOptionalParamValidator(slaveId());
    return validator;
}

XmlRpcRequestValidator* getFaultValidator()
{
    // The description's trailing line end is kept, so in the method's plain text a blank line
    // follows it before the closing rule.
    return requestOf({slaveId()}, "Check if slave id is between range [1:9]\n");
}

Validator* pair()
{
    // The two elements are unnamed int32 validators; plain text writes the element count after the
    // name, as pair[2], and indents only the first line of each element.
    auto* validator = new XmlRpcRequestParamValidatorArray("pair");
    validator->append(new XmlRpcRequestParamValidatorInt32(0, 1));
    validator->append(new XmlRpcRequestParamValidatorInt32(5, 6));
    return validator;
}

// Members inserted out of name order.
Validator* point()
{
    auto* validator = new XmlRpcRequestParamValidatorStruct("point");
    // Members render in name order, so x, whose validator is named dx, comes before y, named by,
    // although y was inserted first.
    validator->insert("y", new XmlRpcRequestParamValidatorBool("by"));
    validator->insert("x", new XmlRpcRequestParamValidatorDouble("dx", 0, 1));
    return validator;
}

Validator* intOrBool()
{
    // Plain text joins the alternatives with an OR line, while both HTML forms of this Xor render
    // as empty text.
    auto* validator = new XmlRpcRequestParamValidatorXor("intOrBool");
    validator->append(new XmlRpcRequestParamValidatorInt32("n", 0, 1));
    validator->append(new XmlRpcRequestParamValidatorBool("b"));
    return validator;
}

Validator* slaveIds(std::vector<int> allowed)
{
    // The arguments are the allowed values, the smallest and largest array size, and the name; the
    // values are listed in the given order, not sorted, as "[ 9,2,3,4]".
    return new XmlRpcRequestParamValidatorPossibleIntValues(allowed, 1, 4, "slaveIds");
}

// The arguments give the name, an array size from 0 to 16 and element values from 0 to 1000, which
// match the five lines its plain text prints.
Validator* limits() { return new XmlRpcRequestParamValidatorNumericArray("gripper_limits", 0, 16, 0, 1000); }

using MethodText = std::function<QString(const XmlRpcMethodBase&)>;
const MethodText methodPlain = [](const XmlRpcMethodBase& method) { return method.toPlainText(); };
// The HTML form passes "Set" as the set name, which prefixes each anchor id, as in Set.getFault.
const MethodText methodHtml = [](const XmlRpcMethodBase& method) { return method.toHtml("Set"); };

// The text of a freshly built method; validator null for one without validator.
std::function<QString()> method(const QString& returnType, const QString& name,
                                std::function<XmlRpcRequestValidator*()> validator, const MethodText& form)
{
    // The lambda copies its arguments, so it can run after method() returns; passing nullptr
    // leaves the function empty, and the method then has no validator and renders an empty
    // argument list.
    return [=] { return form(DocumentedMethod(name, validator ? validator() : nullptr, returnType)); };
}

// The line of the plain text that holds the synopsis.
std::function<QString()> synopsis(std::function<QString()> methodPlainText)
{
    // The plain text opens with the 80-character rule and an empty line, so after splitting on
    // line ends index 0 is the rule, index 1 is empty and index 2 is the synopsis, e.g. "i4
    // getFault([slaveId])".
    return [methodPlainText] { return methodPlainText().split('\n').at(2); };
}

// Methods inserted out of name order, with an overload of "a".
std::unique_ptr<XmlRpcMethodSet> threeMethods()
{
    // Inserted as b, then a returning i4, then a returning boolean; every listing of the set is
    // expected as a, a, b, with the two overloads of a in insertion order.
    auto set = std::make_unique<XmlRpcMethodSet>("Set");
    set->insert(new DocumentedMethod("b", nullptr, "double"));
    set->insert(new DocumentedMethod("a", nullptr, "i4"));
    set->insert(new DocumentedMethod("a", requestOf({slaveId()}), "boolean"));
    return set;
}

// Eighty slashes frame the header of each method's plain text, and the table tag below opens the
// synopsis in each method's HTML.
const QString rule(80, '/');
const QString table = R"(<table border="0" style="cellspacing: 0; cellpadding: 0;">)";

// One rendering case: a name for the generated test, a render function called once per run, and
// the exact text it must return.
struct DocCase
{
    const char* description;
    std::function<QString()> render;
    QString expected;
};

// Prints only the description when gtest reports a failing parameter.
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.description; }

class DocumentationTest : public ::testing::TestWithParam<DocCase>
{
};

TEST_P(DocumentationTest, RendersTheExpectedText)
{
    // Comparing std::string rather than QString lets gtest print both texts readably when they
    // differ.
    EXPECT_EQ(GetParam().render().toStdString(), GetParam().expected.toStdString());
}

// Type names differ between forms: int32 shows i4 in short HTML, and NumericValue shows double.
// Double and Bool plain text use a " : " separator, and Bool's has no line end. Unbounded Int32
// and Double show their type's full range, and BooleanArray shows the unsigned maximum as its size
// limit. An Xor without alternatives renders one line end, and the invalid validator renders
// "invalid" in plain text but nothing in long HTML.
INSTANTIATE_TEST_SUITE_P(
    Renderers, DocumentationTest,
    ::testing::Values(
        // Scalars.
        DocCase{"Int32 plain", text(slaveId, plain), "int32 slaveId\nA value in: [1, 9]\n"},
        DocCase{"Int32 short", text(slaveId, shortHtml), "i4 <i>slaveId</i>"},
        DocCase{"Int32 long", text(slaveId, longHtml), "<i>slaveId</i><br>A value in: [1, 9]<br>"},
        DocCase{"Int32 full range", text([] { return XmlRpcRequestParamValidatorInt32::empty()->clone(); }, plain),
                "int32 Unnamed\nA value in: [-2147483648, 2147483647]\n"},
        DocCase{"Double 0 to 100 plain",
                text([] { return new XmlRpcRequestParamValidatorDouble("value", 0.0, 100.0); }, plain),
                "double value : A value in [0, 100]\n"},
        DocCase{"Double 0.5 to 1000 long",
                text([] { return new XmlRpcRequestParamValidatorDouble("value", 0.5, 1000.0); }, longHtml),
                "<i>value</i><br>A value in: [0.5, 1000]<br>"},
        DocCase{"Double short", text([] { return new XmlRpcRequestParamValidatorDouble(0, 1); }, shortHtml),
                "double <i>Unnamed</i>"},
        DocCase{"Double full range", text([] { return XmlRpcRequestParamValidatorDouble::empty()->clone(); }, plain),
                "double Unnamed : A value in [-1.79769e+308, 1.79769e+308]\n"},
        DocCase{"NumericValue plain",
                text([] { return new XmlRpcRequestParamValidatorNumericValue("value", 0, 1000); }, plain),
                "numeric value value : A value in [0, 1000]\n"},
        DocCase{"NumericValue short",
                text([] { return new XmlRpcRequestParamValidatorNumericValue("value", 0, 1000); }, shortHtml),
                "double <i>value</i>"},
        DocCase{"Bool plain has no line end", text([] { return new XmlRpcRequestParamValidatorBool("b"); }, plain),
                "boolean b : "},
        DocCase{"Bool short", text([] { return new XmlRpcRequestParamValidatorBool("b"); }, shortHtml),
                "boolean <i>b</i>"},
        DocCase{"Bool long", text([] { return new XmlRpcRequestParamValidatorBool("b"); }, longHtml),
                "<i>b</i><br>A boolean<br>"},
        DocCase{"String plain",
                text([] { return new XmlRpcRequestParamValidatorString("ip", RegExp::ipAddress()); }, plain),
                "string ip\naccepted: Ip Address\n"},
        DocCase{"String short",
                text([] { return new XmlRpcRequestParamValidatorString("ip", RegExp::ipAddress()); }, shortHtml),
                "string <i>ip</i>"},
        DocCase{"String long",
                text([] { return new XmlRpcRequestParamValidatorString("ip", RegExp::ipAddress()); }, longHtml),
                "<i>ip</i><br>accepted: Ip Address<br>"},
        // Arrays of numbers and booleans; the allowed-values forms are reversed.
        DocCase{"NumericArray plain", text(limits, plain),
                "numeric array gripper_limits\nSize min: 0\nSize max: 16\nValue min: 0\nValue max: 1000\n\n"},
        DocCase{"NumericArray long", text(limits, longHtml),
                "<i>gripper_limits</i><br>Size min: 0<br>Size max: 16<br>Value min: 0<br>Value max: 1000<br><br>"},
        DocCase{"NumericArray short", text(limits, shortHtml),
                "numeric array gripper_limits<i>gripper_limits</i><br>Size min: 0<br>Size max: 16<br>Value min: "
                "0<br>Value max: 1000<br><br>"},
        DocCase{"BooleanArray plain",
                text([] { return new XmlRpcRequestParamValidatorBooleanArray({1, 2}, "flags"); }, plain),
                "boolean array flags\nSize min: 1\nSize max: 2\n\n"},
        DocCase{"BooleanArray short with unsigned bounds",
                text([] { return XmlRpcRequestParamValidatorBooleanArray::empty()->clone(); }, shortHtml),
                "boolean array Unnamed<i>Unnamed</i><br>Size min: 0<br>Size max: 4294967295<br><br>"},
        DocCase{"PossibleIntValues plain", text([] { return slaveIds({9, 2, 3, 4}); }, plain),
                "numeric array slaveIds\nSize min: 1\nSize max: 4\nAllowed int values: [ 9,2,3,4]\n"},
        DocCase{"PossibleIntValues short", text([] { return slaveIds({9, 2, 3, 4}); }, shortHtml),
                "<i>slaveIds</i><br>Size min: 1<br>Size max: 4<br>Allowed numeric values: [ 9,2,3,4]<br>"},
        DocCase{"PossibleIntValues long", text([] { return slaveIds({9, 2, 3, 4}); }, longHtml),
                "numeric array slaveIds<i>slaveIds</i><br>Size min: 1<br>Size max: 4<br>Allowed numeric values: [ "
                "9,2,3,4]<br>"},
        DocCase{"PossibleIntValues no values plain", text([] { return slaveIds({}); }, plain),
                "numeric array slaveIds\nSize min: 1\nSize max: 4\nAllowed int values: []\n"},
        DocCase{"PossibleIntValues no values short", text([] { return slaveIds({}); }, shortHtml),
                "<i>slaveIds</i><br>Size min: 1<br>Size max: 4<br>Allowed numeric values: []<br>"},
        // Containers: a child is indented on its first line only.
        DocCase{"Array plain", text(pair, plain),
                "array pair[2]\n[\n\tint32 Unnamed\nA value in: [0, 1]\n\n\tint32 Unnamed\nA value in: [5, 6]\n\n]\n"},
        DocCase{"Array short", text(pair, shortHtml), "array <i>pair</i>"},
        DocCase{"Array long", text(pair, longHtml),
                "<i>pair</i><br>size: 2<br>elements:<br><br><div style=\"padding-left:20px;\"><i>Unnamed</i><br>A "
                "value in: [0, 1]<br><br><i>Unnamed</i><br>A value in: [5, 6]<br><br></div><br>"},
        DocCase{"Struct plain in member name order", text(point, plain),
                "struct point\n{\n\tdouble dx : A value in [0, 1]\n\n\tboolean by : \n}\n"},
        DocCase{"Struct short", text(point, shortHtml), "struct <i>point</i>"},
        DocCase{"Struct long", text(point, longHtml),
                "<i>point</i><br>members:<br><br><div style=\"padding-left:20px;\"><i>dx</i><br>A value in: [0, "
                "1]<br><br><i>by</i><br>A boolean<br><br></div><br>"},
        DocCase{"Xor of two alternatives", text(intOrBool, plain), "int32 n\nA value in: [0, 1]\nOR\nboolean b : \n"},
        DocCase{"Xor without alternatives", text([] { return new XmlRpcRequestParamValidatorXor("x"); }, plain),
                "\n"},
        DocCase{"Xor short", text(intOrBool, shortHtml), ""},
        DocCase{"Xor long", text(intOrBool, longHtml), ""},
        DocCase{"Invalid plain", [] { return XmlRpcRequestParamValidatorInvalid::getUniqueInstance().toPlainText(); },
                "invalid"},
        DocCase{"Invalid long", [] { return XmlRpcRequestParamValidatorInvalid::getUniqueInstance().longToHtml(); },
                ""},
        // Mark-up in names is inserted as it is.
        DocCase{"Name with mark-up",
                text([] { return new XmlRpcRequestParamValidatorInt32("<b>id</b>", 1, 9); }, shortHtml),
                "i4 <i><b>id</b></i>"},
        // Request validators.
        DocCase{"Request plain",
                [] {
                    // The unique_ptr deletes the request validator after rendering; its plain text
                    // holds only the parameters, separated by an empty line, and never the
                    // description.
                    return std::unique_ptr<XmlRpcRequestValidator>(
                               requestOf({slaveId(), new XmlRpcRequestParamValidatorBool("b")}, "ignored"))
                        ->toPlainText();
                },
                "int32 slaveId\nA value in: [1, 9]\n\nboolean b : \n"},
        DocCase{"Request short",
                [] {
                    // The short form ends each parameter's short HTML with its own <br>.
                    return std::unique_ptr<XmlRpcRequestValidator>(
                               requestOf({slaveId(), new XmlRpcRequestParamValidatorBool("b")}))
                        ->shortToHtml();
                },
                "i4 <i>slaveId</i><br>boolean <i>b</i><br>"},
        DocCase{"Request without parameters",
                [] {
                    const std::unique_ptr<XmlRpcRequestValidator> empty(requestOf({}));
                    // Concatenating the three forms checks with one comparison that each of them
                    // is empty.
                    return empty->toPlainText() + empty->shortToHtml() + empty->longToHtml();
                },
                ""},
        // Methods.
        DocCase{"Method plain", method("i4", "getFault", getFaultValidator, methodPlain),
                rule + "\n\ni4 getFault(slaveId)\n\nCheck if slave id is between range [1:9]\n\n" + rule
                    + "\nint32 slaveId\nA value in: [1, 9]\n\n"},
        DocCase{"Synopsis with an optional parameter", synopsis(method("i4", "getFault", optionalSlaveId, methodPlain)),
                "i4 getFault([slaveId])"},
        DocCase{"Synopsis with two parameters",
                synopsis(method(
                    "boolean", "goto",
                    [] { return requestOf({slaveId(), new XmlRpcRequestParamValidatorInt32(0, 1)}); }, methodPlain)),
                "boolean goto(slaveId, Unnamed)"},
        DocCase{"Method without validator plain", method("boolean", "scanBlocking", nullptr, methodPlain),
                rule + "\n\nboolean scanBlocking()\n\n\n" + rule + "\n"},
        DocCase{"Method html", method("i4", "getFault", getFaultValidator, methodHtml),
                "<b><a id=\"Set.getFault\">Synopsis</a></b><br><br>" + table
                    + "<tr><td>getFault</td><td>(</td></tr><tr><td></td><td>i4 <i>slaveId</i><br>)</td><td>"
                      "</table><br><b>Arguments</b><br><br><i>slaveId</i><br>A value in: [1, 9]<br><br><br>"
                      "<b>Returns</b><br><br>i4<br>"},
        DocCase{"Method without parameters html", method("boolean", "scan", [] { return requestOf({}); }, methodHtml),
                "<b><a id=\"Set.scan\">Synopsis</a></b><br><br>" + table
                    + "<tr><td>scan()</td></tr></table><br><b>Returns</b><br><br>boolean<br>"},
        DocCase{"Method without validator html", method("boolean", "scan", nullptr, methodHtml),
                "<b><a id=\"Set.scan\">Synopsis</a></b><br><br>" + table
                    + "<tr><td>scan()</td></tr></table><br><b>Returns</b><br><br>boolean<br>"},
        // Method sets: ascending names, overloads in insertion order.
        DocCase{"Empty set plain", [] { return XmlRpcMethodSet("Set").toPlainText(); }, ""},
        DocCase{"Empty set html", [] { return XmlRpcMethodSet("Set").toHtml(); }, "<ul></ul>"},
        DocCase{"Empty set index", [] { return XmlRpcMethodSet("Set").toHtmlList(); }, "<ul></ul>"},
        DocCase{"Set index", [] { return threeMethods()->toHtmlList(); },
                "<ul><li><a href=\"#Set.a\">a</a><li><a href=\"#Set.a\">a</a><li><a href=\"#Set.b\">b</a></ul>"},
        DocCase{"Set plain",
                [] {
                    // The synopsis lines only.
                    QStringList synopses;
                    // In this set's plain text only synopsis lines end with a closing parenthesis,
                    // so the filter drops rules, blank lines and parameter descriptions such as "A
                    // value in: [1, 9]".
                    for (const QString& line : threeMethods()->toPlainText().split('\n'))
                        if (line.endsWith(')'))
                            synopses << line;
                    // Joined with | so that the expected value reads as one line.
                    return synopses.join('|');
                },
                "i4 a()|boolean a(slaveId)|double b()"},
        DocCase{"Set html",
                [] {
                    XmlRpcMethodSet set("Set");
                    // A name holding mark-up shows that the set copies method names as they are
                    // into both the anchor id and the synopsis cell.
                    set.insert(new DocumentedMethod("<em>m</em>", nullptr, "i4"));
                    // toHtml wraps the methods in a ul, starts each one with li and adds a br
                    // after each method's own HTML.
                    return set.toHtml();
                },
                "<ul><li><b><a id=\"Set.<em>m</em>\">Synopsis</a></b><br><br>" + table
                    + "<tr><td><em>m</em>()</td></tr></table><br><b>Returns</b><br><br>i4<br><br></ul>"}),
    [](const auto& info) { return caseName(info.param.description); });

} // namespace xmlrpc_documentation_test
