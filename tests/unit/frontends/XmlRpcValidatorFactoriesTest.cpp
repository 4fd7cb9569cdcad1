/*
 * Table-driven check of the Gripper validator factories: each row names a factory, the XML-RPC
 * param elements of one call, and the status its validator must give. The test wraps the params in
 * a methodCall and parses it with XmlRpcRequest::init. It then builds a fresh validator from the
 * factory, takes ownership of it and compares the status that validateRequest returns.
 */
#include "XmlRpcValidatorFactories.h"

#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcRequestValidator.h"

#include <gtest/gtest.h>
#include <memory>

using namespace HttpCommunication;
using Status = XmlRpcRequestValidatorResult::Status;

namespace {

// One row: factory returns a new validator as a raw pointer, which the test deletes; status is the
// expected result of validating params.
struct FactoryCase
{
    const char* description;
    XmlRpcRequestValidator* (*factory)();
    QString params; // the param elements of the call
    Status status;
};

// Gives one i4 param per value, in order; ints({9, 2}) is two params, the first holding 9.
QString ints(std::initializer_list<int> values)
{
    QString params;
    for (int value : values)
        params += QStringLiteral("<param><value><i4>%1</i4></value></param>").arg(value);
    return params;
}

// Wraps already written value elements into a single array param, so list("") is one empty array.
QString list(const QString& elements)
{
    return "<param><value><array><data>" + elements + "</data></array></value></param>";
}

// One array param holding an i4 per id; listOf({}) still sends the array, with no values in it.
QString listOf(std::initializer_list<int> ids)
{
    QString elements;
    for (int id : ids)
        elements += QStringLiteral("<value><i4>%1</i4></value>").arg(id);
    return list(elements);
}

// A single boolean param set to true.
const QString yes = "<param><value><boolean>1</boolean></value></param>";

// One double param per value, written by QString::arg with its default format, so 9.0 appears as 9
// and 100.5 as 100.5; the element stays double, which is what the type checks see.
QString doubles(std::initializer_list<double> values)
{
    QString params;
    for (double value : values)
        params += QStringLiteral("<param><value><double>%1</double></value></param>").arg(value);
    return params;
}

// The rows pin the bounds: single slave ids 1 to 9 pass while 0, 10 and -1 fail by value; id lists
// of two to four pass, five or none fail by size; a move's limit list holds sixteen but not
// seventeen; a percent may be an int, but a double past 100 is refused.
const FactoryCase cases[] = {
    {"slave id 1", Gripper::createSlaveIdXmlRpcRequestValidator, ints({1}), Status::RequestOk},
    {"slave id 9", Gripper::createSlaveIdXmlRpcRequestValidator, ints({9}), Status::RequestOk},
    {"slave id 10", Gripper::createSlaveIdXmlRpcRequestValidator, ints({10}), Status::InvalidParameterValue},
    {"slave id 0", Gripper::createSlaveIdXmlRpcRequestValidator, ints({0}), Status::InvalidParameterValue},
    {"slave id -1", Gripper::createSlaveIdXmlRpcRequestValidator, ints({-1}), Status::InvalidParameterValue},
    {"slave id as double", Gripper::createSlaveIdXmlRpcRequestValidator, doubles({9.0}), Status::InvalidParameterType},
    {"list 9 2", Gripper::createSlaveIdListXmlRpcRequestValidator, listOf({9, 2}), Status::RequestOk},
    {"list 1", Gripper::createSlaveIdListXmlRpcRequestValidator, listOf({1}), Status::InvalidParameterValue},
    {"list 9 9 9 9", Gripper::createSlaveIdListXmlRpcRequestValidator, listOf({9, 9, 9, 9}), Status::RequestOk},
    {"list of five", Gripper::createSlaveIdListXmlRpcRequestValidator, listOf({9, 2, 3, 4, 9}),
     Status::InvalidParameterSize},
    {"empty list for a setter", Gripper::createSlaveIdListXmlRpcRequestValidator, listOf({}),
     Status::InvalidParameterSize},
    {"activate every gripper", Gripper::createActivationXmlRpcRequestValidator, listOf({}) + yes, Status::RequestOk},
    {"activate without its flag", Gripper::createActivationXmlRpcRequestValidator, listOf({9}),
     Status::MissingParameter},
    {"deactivate 3 and 4", Gripper::createSimpleActivationXmlRpcRequestValidator, listOf({3, 4}), Status::RequestOk},
    {"reconnect without ids", Gripper::createReconnectAndResumeXmlRpcRequestValidator, "", Status::RequestOk},
    {"reconnect 9 2 3 4", Gripper::createReconnectAndResumeXmlRpcRequestValidator,
     listOf({9, 2, 3, 4}), Status::RequestOk},
    {"reconnect 5", Gripper::createReconnectAndResumeXmlRpcRequestValidator, listOf({5}),
     Status::InvalidParameterValue},
    {"current 0", Gripper::createMaxPeakSupplyCurrentValueXmlRpcRequestValidator, ints({9, 0}), Status::RequestOk},
    {"current 2551", Gripper::createMaxPeakSupplyCurrentValueXmlRpcRequestValidator,
     ints({9, 2551}), Status::InvalidParameterValue},
    {"percent as int", Gripper::createSetValueInPercentXmlRpcRequestValidator,
     listOf({9}) + ints({100}), Status::RequestOk},
    {"percent 100.5", Gripper::createSetValueInPercentXmlRpcRequestValidator,
     listOf({9}) + doubles({100.5}), Status::InvalidParameterValue},
    {"move with sixteen limits", Gripper::createGripperMoveXmlRpcRequestValidator,
     listOf({9}) + doubles({50.5}) + ints({1}) + list(QString("<value><i4>1000</i4></value>").repeated(16)),
     Status::RequestOk},
    {"move with seventeen limits", Gripper::createGripperMoveXmlRpcRequestValidator,
     listOf({9}) + ints({50, 1}) + list(QString("<value><i4>0</i4></value>").repeated(17)),
     Status::InvalidParameterSize},
    {"move in unit 3", Gripper::createGripperMoveXmlRpcRequestValidator,
     listOf({9}) + ints({50, 3}) + list(""), Status::InvalidParameterValue},
    {"position with int limits", Gripper::createGetGripperPositionXmlRpcRequestValidator,
     ints({9, 1, 100, 0, 0, 85}), Status::RequestOk},
    {"vacuum", Gripper::createConfigureVacuumXmlRpcRequestValidator, ints({9, 1, 200, 50, 10}), Status::RequestOk},
    {"vacuum mode 2", Gripper::createConfigureVacuumXmlRpcRequestValidator, ints({9, 2, 200, 50, 10}),
     Status::InvalidParameterValue},
    {"goto 2", Gripper::createGotoXmlRpcRequestParamValidators, ints({9, 2}), Status::InvalidParameterValue},
    {"tool port as int", Gripper::createAllowToolCommRequestParamValidators, ints({1}), Status::InvalidParameterType},
    {"same slave id", Gripper::createUpdateGripperSlaveIdParamValidator, ints({9, 9}), Status::RequestOk},
    {"auto release", Gripper::createTriggerAutoReleaseParamValidator, ints({9}) + yes, Status::RequestOk},
};

} // namespace

TEST(XmlRpcValidatorFactoriesTest, AcceptOrRejectTheCallsOfTheDriversMethods)
{
    for (const FactoryCase& c : cases) {
        // Names the failing row in every failure below.
        SCOPED_TRACE(c.description);
        XmlRpcRequest request;
        // The method name plays no part here; a params string that does not parse stops this row.
        ASSERT_TRUE(request.init("<methodCall><methodName>m</methodName><params>" + c.params + "</params></methodCall>"));
        // The unique_ptr deletes each row's validator when the row ends.
        const std::unique_ptr<XmlRpcRequestValidator> validator(c.factory());
        EXPECT_EQ(validator->validateRequest(request).status, c.status);
    }
}
