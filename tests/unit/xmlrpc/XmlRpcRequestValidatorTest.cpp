/*
 * Checks XmlRpcRequestValidator, which matches a request's whole parameter list against its
 * ordered list of parameter validators. The call helper builds a parsed request from raw value XML
 * and can leave out the params element entirely. The parameterized suite checks the status, the
 * position of the failing parameter and the single Info line logged on failure, and further tests
 * cover the log category, optional validators, nested failures and validators added with a repeat
 * count.
 */
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcRequestParamValidatorArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorInt32.h"
#include "xmlrpc/XmlRpcRequestParamValidatorPossibleIntValues.h"
#include "xmlrpc/XmlRpcRequestValidator.h"

#include "CaseName.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;
using Status = XmlRpcRequestValidatorResult::Status;

namespace {

std::unique_ptr<XmlRpcRequest> call(const QString& name, const QStringList& values, bool withParams = true)
{
    QString params;
    for (const QString& value : values)
        params += "<param><value>" + value + "</value></param>";
    auto request = std::make_unique<XmlRpcRequest>();
    request->init("<methodCall><methodName>" + name + "</methodName>" +
                 (withParams ? "<params>" + params + "</params>" : QString()) + "</methodCall>");
    return request;
}

struct RequestCase
{
    const char* description;
    QStringList values;
    Status status;
    int index;
    const char* log; // the info line, or nullptr for none
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.description; }

// slaveId 1 .. 9, then an Int32 0 .. 1.
class RequestValidatorTest : public ::testing::TestWithParam<RequestCase>
{
protected:
    RequestValidatorTest()
    {
        validator.addParamValidator(new XmlRpcRequestParamValidatorInt32("slaveId", 1, 9));
        // The second argument is stored as the validator's comment, as test
        // CountedValidatorsAreClonedAndAllMarkedOptional reads back.
        validator.addParamValidator(new XmlRpcRequestParamValidatorInt32(0, 1), "goto");
    }

    XmlRpcRequestValidator validator;
};

} // namespace

TEST_P(RequestValidatorTest, AnswersAndLogsTheFirstFailure)
{
    const RequestCase& c = GetParam();
    // Constructed before validation so it captures the Info line that a failing validation writes.
    LogCapture log;
    const XmlRpcRequestValidatorResult result = validator.validateRequest(*call("getFault", c.values));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.index, c.index);
    if (c.log)
        EXPECT_EQ(log.messages(), QStringList{QString("Info: ") + c.log});
    else
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

// The parameter count is checked before any value: three parameters give TooManyParameters
// although the first is a wrong type, and one valid parameter gives MissingParameter. In the log
// the value is quoted with inner quotes escaped.
INSTANTIATE_TEST_SUITE_P(
    Validators, RequestValidatorTest,
    ::testing::Values(
        RequestCase{"three parameters", {"wrong", "<i4>1</i4>", "<i4>1</i4>"}, Status::TooManyParameters, 0,
                    "xmlrpc request \"getFault\" failed validation because it has too many parameters"},
        RequestCase{"one parameter", {"<i4>5</i4>"}, Status::MissingParameter, 0,
                    "xmlrpc request \"getFault\" failed validation because a parameter is missing"},
        RequestCase{"first outside", {"<i4>0</i4>", "<i4>1</i4>"}, Status::InvalidParameterValue, 0,
                    "xmlrpc request \"getFault\" failed validation for parameter 0 with value \"0\""},
        RequestCase{"second outside", {"<i4>5</i4>", "<i4>2</i4>"}, Status::InvalidParameterValue, 1,
                    "xmlrpc request \"getFault\" failed validation for parameter 1 with value \"2\""},
        RequestCase{"wrong type quoted", {"<i4>5</i4>", "a \"b\""}, Status::InvalidParameterType, 1,
                    "xmlrpc request \"getFault\" failed validation for parameter 1 with value \"a \\\"b\\\"\""},
        RequestCase{"valid", {"<i4>5</i4>", "<i4>1</i4>"}, Status::RequestOk, 0, nullptr}),
    [](const auto& info) { return caseName(info.param.description); });

TEST(XmlRpcRequestValidatorTest, LogsTheSlaveIdOutsideItsRange)
{
    XmlRpcRequestValidator validator;
    validator.addParamValidator(new XmlRpcRequestParamValidatorInt32("slaveId", 1, 9));
    LogCapture log;
    EXPECT_EQ(validator.validateRequest(*call("getFault", {"<i4>12</i4>"})).status, Status::InvalidParameterValue);
    EXPECT_TRUE(log.contains("Info: xmlrpc request \"getFault\" failed validation for parameter 0 with value \"12\""));
}

namespace {

// File-scope because qInstallMessageHandler takes a plain function pointer that cannot capture
// state.
QStringList categories;

void recordCategory(QtMsgType, const QMessageLogContext& context, const QString&)
{
    categories << QString::fromLatin1(context.category);
}

} // namespace

TEST(XmlRpcRequestValidatorTest, ValidationLinesCarryTheDefaultCategory)
{
    XmlRpcRequestValidator validator;
    validator.addParamValidator(new XmlRpcRequestParamValidatorInt32("slaveId", 1, 9));
    categories.clear();
    // Replaces Qt's handler for the two calls; passing nullptr afterwards restores the default
    // handler so later tests log normally.
    qInstallMessageHandler(recordCategory);
    validator.validateRequest(*call("getFault", {"<i4>12</i4>"}));
    // A request with no parameters fails as missing a parameter and logs too, giving the second
    // category entry.
    validator.validateRequest(*call("getFault", {}));
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(categories, QStringList({"default", "default"}));
}

// With only an optional validator, the parameter may be left out with or without a params element;
// an empty array passes since minCount is 0, 1 is not an allowed value, and a second parameter is
// still one too many.
TEST(XmlRpcRequestValidatorTest, AnOptionalParameterMayBeLeftOut)
{
    XmlRpcRequestValidator validator;
    validator.addOptionalParamValidator(
        new XmlRpcRequestParamValidatorPossibleIntValues({9, 2, 3, 4}, 0, 4, "slaveIds"));
    EXPECT_TRUE(validator.parameterValidators().at(0)->isOptional());
    EXPECT_EQ(validator.getOptionalCount(), 1);
    EXPECT_EQ(validator.validateRequest(*call("r", {})).status, Status::RequestOk);
    EXPECT_EQ(validator.validateRequest(*call("r", {}, false)).status, Status::RequestOk);
    EXPECT_EQ(validator.validateRequest(*call("r", {"<array><data/></array>"})).status, Status::RequestOk);
    EXPECT_EQ(validator.validateRequest(*call("r", {"<array><data><value><i4>1</i4></value></data></array>"})).status,
              Status::InvalidParameterValue);
    EXPECT_EQ(validator.validateRequest(*call("r", {"<array><data/></array>", "<i4>1</i4>"})).status,
              Status::TooManyParameters);
}

// The fourth array element 5 is outside 0..1, yet the index is 1, the array parameter's position,
// not 3.
TEST(XmlRpcRequestValidatorTest, TheIndexIsTheParameterPositionNotTheElementPosition)
{
    auto* array = new XmlRpcRequestParamValidatorArray("four");
    array->append(new XmlRpcRequestParamValidatorInt32(0, 1), 4);
    XmlRpcRequestValidator validator;
    validator.addParamValidator(new XmlRpcRequestParamValidatorInt32(0, 1));
    validator.addParamValidator(array);
    const QString elements = "<value><i4>0</i4></value>";
    const XmlRpcRequestValidatorResult result = validator.validateRequest(*call(
        "m", {"<i4>0</i4>", "<array><data>" + elements.repeated(3) + "<value><i4>5</i4></value></data></array>"}));
    EXPECT_EQ(result.status, Status::InvalidParameterValue);
    EXPECT_EQ(result.index, 1);
}

TEST(XmlRpcRequestValidatorTest, CountedValidatorsAreClonedAndAllMarkedOptional)
{
    XmlRpcRequestValidator validator;
    // A count of 2 adds two clones, giving four validators in all; only the two added through
    // addOptionalParamValidator are marked optional.
    validator.addParamValidator(new XmlRpcRequestParamValidatorInt32(0, 1), "bit", 2);
    validator.addOptionalParamValidator(new XmlRpcRequestParamValidatorInt32(5, 6), "opt", 2);
    EXPECT_EQ(validator.parameterValidators().size(), 4);
    EXPECT_EQ(validator.getOptionalCount(), 2);
    EXPECT_FALSE(validator.parameterValidators().at(1)->isOptional());
    EXPECT_TRUE(validator.parameterValidators().at(2)->isOptional());
    EXPECT_EQ(validator.parameterValidators().at(2)->comment(), "opt");
    // Three parameters pass because the fourth validator is optional, while one parameter leaves a
    // required one unmatched.
    EXPECT_EQ(validator.validateRequest(*call("m", {"<i4>0</i4>", "<i4>1</i4>", "<i4>5</i4>"})).status,
              Status::RequestOk);
    EXPECT_EQ(validator.validateRequest(*call("m", {"<i4>0</i4>"})).status, Status::MissingParameter);
    // clear removes every validator, so a request with no parameters then passes.
    validator.clear();
    EXPECT_EQ(validator.validateRequest(*call("m", {})).status, Status::RequestOk);
}
