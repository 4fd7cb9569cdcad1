/*
 * Checks each XML-RPC parameter validator against values parsed from real XML-RPC text, expecting
 * a status and, for container validators, the position of the failing child. The read helper wraps
 * one value in a methodCall, lets XmlRpcRequest parse it and clones the single parameter, so every
 * case goes through the same codec a server would use. The parameterized suite builds a fresh
 * validator per case through a factory and checks both it and its clone, so clone must keep
 * bounds, names and children. Separate tests cover the shared invalid validator, status messages,
 * the to...Validator conversions, container ownership, the numeric Xor factory and the RegExp
 * presets.
 */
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
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcValueInvalid.h"

#include "CaseName.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;
using Status = XmlRpcRequestValidatorResult::Status;

namespace {

// The value written in XML-RPC, as the codec reads it.
std::unique_ptr<XmlRpcValue> read(const QString& value)
{
    XmlRpcRequest request;
    request.init("<methodCall><methodName>m</methodName><params><param>" + value + "</param></params></methodCall>");
    // A value that does not parse into exactly one parameter is reported together with its XML
    // text, so the failing case can be found.
    EXPECT_EQ(request.parameterSet().size(), 1) << value.toStdString();
    // The parameter's value belongs to the local request, which is destroyed on return, so a clone
    // is handed to the caller instead.
    return std::unique_ptr<XmlRpcValue>(request.parameterSet().at(0)->value()->clone());
}

// Each builder yields a complete <value> element, so they nest: array(i4(1) + i4(5)) is an array
// holding two i4 values.
QString i4(int n) { return QString("<value><i4>%1</i4></value>").arg(n); }
QString dbl(const char* text) { return QString("<value><double>%1</double></value>").arg(text); }
QString str(const char* text) { return QString("<value><string>%1</string></value>").arg(text); }
const QString yes = "<value><boolean>1</boolean></value>";
QString array(const QString& values) { return "<value><array><data>" + values + "</data></array></value>"; }
QString member(const char* name, const QString& value)
{
    // The two-argument arg fills %1 and %2 in one pass, so a percent sign inside the member's
    // value text is not substituted again.
    return QString("<member><name>%1</name>%2</member>").arg(name, value);
}
QString structOf(const QString& members) { return "<value><struct>" + members + "</struct></value>"; }

// Positional array validator: element 0 must be an Int32 in 0..1 and element 1 in 5..6; the cases
// show a one-element array fails with InvalidParameterSize and a failing element reports its
// position, e.g. [0, 7] gives index 1.
XmlRpcRequestParamValidator* twoElementArray()
{
    auto* validator = new XmlRpcRequestParamValidatorArray("pair");
    validator->append(new XmlRpcRequestParamValidatorInt32(0, 1));
    validator->append(new XmlRpcRequestParamValidatorInt32(5, 6));
    return validator;
}

// The struct cases show members are matched by name, not by document order, and the failing member
// is reported by its position among the validator's sorted names: x is 0, y is 1.
XmlRpcRequestParamValidator* xyStruct()
{
    auto* validator = new XmlRpcRequestParamValidatorStruct("point");
    validator->insert("x", new XmlRpcRequestParamValidatorDouble(0, 1));
    validator->insert("y", twoElementArray());
    return validator;
}

// The cases show the Xor accepts a value when an alternative accepts it, and answers UnknownError
// when none does, e.g. i4(2) is outside 0..1 and is not a boolean.
XmlRpcRequestParamValidator* intOrBool()
{
    auto* validator = new XmlRpcRequestParamValidatorXor("intOrBool");
    validator->append(new XmlRpcRequestParamValidatorInt32(0, 1));
    validator->append(new XmlRpcRequestParamValidatorBool("b"));
    return validator;
}

// From the cases: an array whose elements must come from {9, 2, 3, 4}, with at least minCount and
// at most 4 elements; repeats are allowed, so [9, 9] passes while five elements fail on size.
XmlRpcRequestParamValidator* slaveIds(int minCount)
{
    return new XmlRpcRequestParamValidatorPossibleIntValues({9, 2, 3, 4}, minCount, 4, "slaveIds");
}

struct ValidateCase
{
    const char* description;
    // A factory rather than an instance, because the case is copied by gtest and every run needs
    // its own heap validator for the test to own.
    std::function<XmlRpcRequestParamValidator*()> validator;
    QString value;
    Status status;
    // Zero for top-level failures; only array and struct failures report a child position.
    int index;
};

// Lets gtest print the case's description instead of dumping the struct's bytes.
void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.description; }

class ParamValidatorTest : public ::testing::TestWithParam<ValidateCase>
{
};

} // namespace

TEST_P(ParamValidatorTest, AnswersStatusAndIndex)
{
    const ValidateCase& c = GetParam();
    // The test owns the validator; the factory hands over a new heap object each time.
    const std::unique_ptr<XmlRpcRequestParamValidator> validator(c.validator());
    const std::unique_ptr<XmlRpcValue> value = read(c.value);
    // Runs the same checks on the original and on its clone; only the clone is deleted in the
    // loop, since the unique_ptr owns the original.
    for (const XmlRpcRequestParamValidator* each : {validator.get(), validator->clone()}) {
        const XmlRpcRequestValidatorResult result = each->validate(value.get());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.index, c.index);
        if (each != validator.get())
            delete each;
    }
}

// The name comes first for the named constructor overloads; twoElementArray uses the unnamed
// Int32(min, max) form.
const auto slaveId = [] { return new XmlRpcRequestParamValidatorInt32("slaveId", 1, 9); };
const auto percent = [] { return new XmlRpcRequestParamValidatorDouble("value", 0, 100); };
const auto numeric = [] { return new XmlRpcRequestParamValidatorNumericValue("value", 0, 1000); };
// From the cases: at most 16 elements (17 fail on size), each an integer or a double within
// 0..1000, and an empty array passes.
const auto limits = [] { return new XmlRpcRequestParamValidatorNumericArray("limits", 0, 16, 0, 1000); };
const auto booleans = [] {
    return new XmlRpcRequestParamValidatorBooleanArray(kbx::Range<unsigned int>(1, 2), "flags");
};
const auto ip = [] { return new XmlRpcRequestParamValidatorString("ip", RegExp::ipAddress()); };
const auto emptyXor = [] { return new XmlRpcRequestParamValidatorXor("none"); };

// Bounds are inclusive: 1 and 9 pass slaveId while 0 and 10 give InvalidParameterValue; a value of
// another XML-RPC type gives InvalidParameterType instead, and a Double validator also takes an i4
// while an Int32 validator rejects a double.
INSTANTIATE_TEST_SUITE_P(
    Validators, ParamValidatorTest,
    ::testing::Values(
        ValidateCase{"Int32 lower bound", slaveId, i4(1), Status::RequestOk, 0},
        ValidateCase{"Int32 upper bound", slaveId, i4(9), Status::RequestOk, 0},
        ValidateCase{"Int32 below", slaveId, i4(0), Status::InvalidParameterValue, 0},
        ValidateCase{"Int32 above", slaveId, i4(10), Status::InvalidParameterValue, 0},
        ValidateCase{"Int32 given a double", slaveId, dbl("5.0"), Status::InvalidParameterType, 0},
        ValidateCase{"Int32 given a string", slaveId, str("5"), Status::InvalidParameterType, 0},
        ValidateCase{"Double given an integer", percent, i4(100), Status::RequestOk, 0},
        ValidateCase{"Double upper bound", percent, dbl("100.0"), Status::RequestOk, 0},
        ValidateCase{"Double above", percent, dbl("100.5"), Status::InvalidParameterValue, 0},
        ValidateCase{"Double given a boolean", percent, yes, Status::InvalidParameterType, 0},
        ValidateCase{"Double not a number passes",
                     [] { return new XmlRpcRequestParamValidatorDouble(1, 2); }, dbl("nan"), Status::RequestOk, 0},
        ValidateCase{"NumericValue integer above", numeric, i4(1500), Status::InvalidParameterValue, 0},
        ValidateCase{"NumericValue integer", numeric, i4(500), Status::RequestOk, 0},
        ValidateCase{"NumericValue double", numeric, dbl("999.5"), Status::RequestOk, 0},
        ValidateCase{"Bool", [] { return new XmlRpcRequestParamValidatorBool("b"); }, yes, Status::RequestOk, 0},
        ValidateCase{"Bool given an integer", [] { return new XmlRpcRequestParamValidatorBool("b"); }, i4(1),
                     Status::InvalidParameterType, 0},
        ValidateCase{"NumericArray empty", limits, array(""), Status::RequestOk, 0},
        ValidateCase{"NumericArray too long", limits, array(i4(1).repeated(17)), Status::InvalidParameterSize, 0},
        ValidateCase{"NumericArray string element", limits, array(i4(1) + str("a")), Status::InvalidParameterType,
                     0},
        ValidateCase{"NumericArray element above", limits, array(i4(1) + dbl("1000.5")),
                     Status::InvalidParameterValue, 0},
        ValidateCase{"NumericArray mixed", limits, array(i4(0) + dbl("999.9") + i4(1000)), Status::RequestOk, 0},
        ValidateCase{"NumericArray given a struct", limits, structOf(""), Status::InvalidParameterType, 0},
        ValidateCase{"BooleanArray empty is a wrong type", booleans, array(""), Status::InvalidParameterType, 0},
        ValidateCase{"BooleanArray non-boolean element", booleans, array(yes + i4(1)), Status::InvalidParameterType,
                     0},
        ValidateCase{"BooleanArray", booleans, array(yes + yes), Status::RequestOk, 0},
        ValidateCase{"Array too short", twoElementArray, array(i4(0)), Status::InvalidParameterSize, 0},
        ValidateCase{"Array second element fails", twoElementArray, array(i4(0) + i4(7)),
                     Status::InvalidParameterValue, 1},
        ValidateCase{"Array", twoElementArray, array(i4(1) + i4(5)), Status::RequestOk, 0},
        ValidateCase{"Array given a string", twoElementArray, str("x"), Status::InvalidParameterType, 0},
        ValidateCase{"Struct extra member", xyStruct,
                     structOf(member("x", i4(0)) + member("y", array(i4(1) + i4(5))) + member("z", i4(0))),
                     Status::InvalidParameterSize, 0},
        ValidateCase{"Struct other member", xyStruct, structOf(member("x", i4(0)) + member("w", i4(0))),
                     Status::UnknownError, 0},
        ValidateCase{"Struct member fails", xyStruct,
                     structOf(member("x", i4(0)) + member("y", array(i4(1) + str("5")))),
                     Status::InvalidParameterType, 1},
        ValidateCase{"Struct", xyStruct, structOf(member("y", array(i4(1) + i4(6))) + member("x", dbl("0.5"))),
                     Status::RequestOk, 0},
        ValidateCase{"Xor without alternatives", emptyXor, i4(1), Status::UnknownError, 0},
        ValidateCase{"Xor first alternative", intOrBool, i4(1), Status::RequestOk, 0},
        ValidateCase{"Xor second alternative", intOrBool, yes, Status::RequestOk, 0},
        ValidateCase{"Xor no alternative", intOrBool, i4(2), Status::UnknownError, 0},
        ValidateCase{"String IP address", ip, str("192.168.0.255"), Status::RequestOk, 0},
        ValidateCase{"String IP address 256", ip, str("192.256.0.1"), Status::InvalidParameterValue, 0},
        ValidateCase{"String IP address leading space", ip, str(" 192.168.0.1"), Status::InvalidParameterValue, 0},
        ValidateCase{"String given an integer", ip, i4(1), Status::InvalidParameterType, 0},
        ValidateCase{"PossibleIntValues repeated", [] { return slaveIds(1); }, array(i4(9) + i4(9)),
                     Status::RequestOk, 0},
        ValidateCase{"PossibleIntValues empty", [] { return slaveIds(1); }, array(""), Status::InvalidParameterSize,
                     0},
        ValidateCase{"PossibleIntValues too long", [] { return slaveIds(1); },
                     array(i4(9) + i4(2) + i4(3) + i4(4) + i4(9)), Status::InvalidParameterSize, 0},
        ValidateCase{"PossibleIntValues not allowed", [] { return slaveIds(1); }, array(i4(5)),
                     Status::InvalidParameterValue, 0},
        ValidateCase{"PossibleIntValues double", [] { return slaveIds(1); }, array(dbl("2.0")),
                     Status::InvalidParameterType, 0},
        ValidateCase{"PossibleIntValues not an array", [] { return slaveIds(1); }, i4(2),
                     Status::InvalidParameterType, 0},
        ValidateCase{"PossibleIntValues empty allowed", [] { return slaveIds(0); }, array(""), Status::RequestOk,
                     0}),
    [](const auto& info) { return caseName(info.param.description); });

// The shared invalid validator answers UnknownError for any value and clones to null, while a
// regular validator given the shared invalid value reports a type mismatch.
TEST(XmlRpcParamValidatorTest, InvalidValidatorAndInvalidValueGiveUnknownErrorOrWrongType)
{
    const XmlRpcRequestParamValidatorInvalid& invalid = XmlRpcRequestParamValidatorInvalid::getUniqueInstance();
    EXPECT_EQ(invalid.validate(read(i4(1)).get()).status, Status::UnknownError);
    EXPECT_EQ(invalid.clone(), nullptr);
    const std::unique_ptr<XmlRpcRequestParamValidator> validator(slaveId());
    EXPECT_EQ(validator->validate(&XmlRpcValueInvalid::getUniqueInstance()).status, Status::InvalidParameterType);
}

TEST(XmlRpcParamValidatorTest, StatusMessages)
{
    EXPECT_EQ(XmlRpcRequestValidatorResult(Status::RequestOk, 0).statusMessage(), "Request Ok");
    EXPECT_EQ(XmlRpcRequestValidatorResult(Status::TooManyParameters, 0).statusMessage(), "Invalide parameter size");
    EXPECT_EQ(XmlRpcRequestValidatorResult(Status::MissingParameter, 0).statusMessage(), "Missing parameter");
    EXPECT_EQ(XmlRpcRequestValidatorResult(Status::InvalidParameterType, 0).statusMessage(), "Invalid parameter type");
    // Only here is the index appended, in parentheses: index 3 gives the text ending in size(3).
    EXPECT_EQ(XmlRpcRequestValidatorResult(Status::InvalidParameterSize, 3).statusMessage(),
              "Invalid parameter size(3)");
    EXPECT_EQ(XmlRpcRequestValidatorResult(Status::InvalidParameterValue, 0).statusMessage(),
              "Invalid parameter value");
    EXPECT_EQ(XmlRpcRequestValidatorResult(Status::UnknownError, 0).statusMessage(), "Unknown error");
    // A status outside the named enumerators falls back to the unknown-error text.
    EXPECT_EQ(XmlRpcRequestValidatorResult(static_cast<Status>(9), 0).statusMessage(), "Unknown error");
}

// A to...Validator call answers the validator itself when the kind matches and otherwise a shared
// empty instance, never null, so chained calls stay valid: the empty Xor has no alternatives, the
// empty struct maps any name to the invalid singleton, the empty double is named Unnamed and the
// empty string validator accepts any text.
TEST(XmlRpcParamValidatorTest, ConversionsAnswerThemselvesOrTheSharedEmptyInstance)
{
    const std::unique_ptr<XmlRpcRequestParamValidator> validator(slaveId());
    EXPECT_TRUE(validator->isInt32Validator());
    EXPECT_FALSE(validator->isDoubleValidator());
    EXPECT_EQ(validator->toInt32Validator(), validator.get());
    EXPECT_EQ(validator->toDoubleValidator(), XmlRpcRequestParamValidatorDouble::empty());
    EXPECT_EQ(validator->toXorValidator()->size(), 0);
    EXPECT_EQ(validator->toStructValidator()->validator("x"), &XmlRpcRequestParamValidatorInvalid::getUniqueInstance());
    EXPECT_EQ(validator->toDoubleValidator()->name(), "Unnamed");
    const std::unique_ptr<XmlRpcValue> anyText = read(str("anything"));
    // The parsed value is kept in a unique_ptr so it outlives the validate call.
    EXPECT_EQ(validator->toStringValidator()->validate(anyText.get()).status, Status::RequestOk);
}

TEST(XmlRpcParamValidatorTest, ContainersTakeOverAndCloneTheirChildren)
{
    XmlRpcRequestParamValidatorArray array("a");
    // The count of 3 adds three separate copies, which is why elements 0 and 2 are different
    // objects carrying the same name.
    array.append(new XmlRpcRequestParamValidatorInt32("e", 0, 1), 3);
    EXPECT_EQ(array.size(), 3);
    EXPECT_NE(array.at(0), array.at(2));
    EXPECT_EQ(array.at(0)->name(), "e");
    // A position past the end answers the invalid validator rather than null.
    EXPECT_TRUE(array.at(3)->isInvalidValidator());
    // The elements 0 and 1 fit 0..1 and 2 does not, so the reported position is 2.
    EXPECT_EQ(array.validate(read(::array(i4(0) + i4(1) + i4(2))).get()).index, 2);

    XmlRpcRequestParamValidatorStruct members("s");
    // Inserting an existing name returns false and leaves the first validator in place, as the
    // lookup of b shows.
    EXPECT_TRUE(members.insert("b", new XmlRpcRequestParamValidatorBool("first")));
    EXPECT_FALSE(members.insert("b", new XmlRpcRequestParamValidatorBool("second")));
    EXPECT_TRUE(members.insert("A", new XmlRpcRequestParamValidatorBool("upper")));
    // Names are ordered case-sensitively, so A sorts before b; positions past the last name give
    // an empty name and the invalid validator.
    EXPECT_EQ(members.name(0), "A");
    EXPECT_EQ(members.validator("b")->name(), "first");
    EXPECT_TRUE(members.name(2).isEmpty());
    EXPECT_TRUE(members.validator(2)->isInvalidValidator());
    // The clone copies its member validators too: same name, different object.
    const std::unique_ptr<XmlRpcRequestParamValidator> copy(members.clone());
    EXPECT_EQ(copy->toStructValidator()->validator(1)->name(), "first");
    EXPECT_NE(copy->toStructValidator()->validator(1), members.validator(1));
}

// The factory builds an Xor with an Int32 alternative at 0 and a Double alternative at 1; the
// integer bounds are cut toward zero, so 0.5..10.7 gives 0..10.
TEST(XmlRpcParamValidatorTest, NumericXorTakesTheIntegerBoundsTruncated)
{
    const std::unique_ptr<XmlRpcRequestParamValidatorXor> bounded(
        XmlRpcRequestParamValidatorXor::createNumericParamValidator("n", 0.5, 10.7));
    EXPECT_EQ(bounded->name(), "n");
    EXPECT_EQ(bounded->at(0)->toInt32Validator()->minimum(), 0);
    EXPECT_EQ(bounded->at(0)->toInt32Validator()->maximum(), 10);
    EXPECT_EQ(bounded->at(1)->toDoubleValidator()->minimum(), 0.5);
    EXPECT_EQ(bounded->at(1)->toDoubleValidator()->maximum(), 10.7);
    // i4(0) passes through the integer alternative even though 0 is below the double minimum of
    // 0.5.
    EXPECT_EQ(bounded->validate(read(i4(0)).get()).status, Status::RequestOk);
    // 0.4 is a double under 0.5 and not an integer, so neither alternative accepts it and the Xor
    // answers UnknownError.
    EXPECT_EQ(bounded->validate(read(dbl("0.4")).get()).status, Status::UnknownError);

    const std::unique_ptr<XmlRpcRequestParamValidatorXor> wide(
        XmlRpcRequestParamValidatorXor::createNumericParamValidator("w", -1e20, 1e20));
    EXPECT_EQ(wide->at(0)->toInt32Validator()->minimum(), std::numeric_limits<qint32>::min());
    EXPECT_EQ(wide->at(0)->toInt32Validator()->maximum(), std::numeric_limits<qint32>::max());

    // Without bounds the alternatives are unnamed and any double passes, even -1e300, while a
    // string matches neither alternative.
    const std::unique_ptr<XmlRpcRequestParamValidatorXor> any(
        XmlRpcRequestParamValidatorXor::createNumericParamValidator("any"));
    EXPECT_EQ(any->at(0)->name(), "Unnamed");
    EXPECT_EQ(any->validate(read(dbl("-1e300")).get()).status, Status::RequestOk);
    EXPECT_EQ(any->validate(read(str("1")).get()).status, Status::UnknownError);
}

TEST(XmlRpcParamValidatorTest, RegExpPresets)
{
    const RegExpValidator uuid(RegExp::uuid());
    // The uuid preset takes braces on both sides or none, and mixed letter case; one missing brace
    // fails.
    EXPECT_TRUE(uuid.validate("{123e4567-e89b-12d3-a456-426614174000}"));
    EXPECT_TRUE(uuid.validate("123e4567-E89B-12d3-a456-426614174000"));
    EXPECT_FALSE(uuid.validate("{123e4567-e89b-12d3-a456-426614174000"));
    EXPECT_TRUE(RegExpValidator(RegExp::base64Encoding()).validate("aGk="));
    EXPECT_FALSE(RegExpValidator(RegExp::notEmpty()).validate(""));
    EXPECT_TRUE(RegExpValidator(RegExp::onOff()).validate("off"));
    EXPECT_FALSE(RegExpValidator(RegExp::trueFalse()).validate("True"));
    // The CaseInsensitive flag lets both a and A match the a+ pattern.
    EXPECT_TRUE(RegExpValidator(RegExp("^a+$", "as", RegExp::CaseInsensitive)).validate("aA"));
    // Equality also compares the case flag: the same two strings with CaseInsensitive compare
    // unequal.
    EXPECT_TRUE(RegExp::onOff() == RegExp("^(on|off)$", "(on|off)", RegExp::CaseSensitive));
    EXPECT_FALSE(RegExp::onOff() == RegExp("^(on|off)$", "(on|off)", RegExp::CaseInsensitive));
}
