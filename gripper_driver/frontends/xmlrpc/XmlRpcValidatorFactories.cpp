/*
 * Builds the validators that check the parameters of the gripper driver's XML-RPC methods before a
 * call is handled. Each public factory allocates a new XmlRpcRequestValidator through
 * requestValidator, adds freshly built parameter validators in the order the request's parameters
 * arrive, and attaches a Latin-1 description. Single slave ids and slave-id lists come from two
 * shared builders, so every method that takes them checks them the same way. No validator instance
 * is reused between factories, because each call builds new ones.
 */
#include "XmlRpcValidatorFactories.h"

#include "xmlrpc/XmlRpcRequestParamValidatorBool.h"
#include "xmlrpc/XmlRpcRequestParamValidatorDouble.h"
#include "xmlrpc/XmlRpcRequestParamValidatorInt32.h"
#include "xmlrpc/XmlRpcRequestParamValidatorNumericArray.h"
#include "xmlrpc/XmlRpcRequestParamValidatorNumericValue.h"
#include "xmlrpc/XmlRpcRequestParamValidatorPossibleIntValues.h"
#include "xmlrpc/XmlRpcRequestValidator.h"

#include <initializer_list>

namespace Gripper {

using namespace HttpCommunication;

// The values a slave-id list may contain. A single slaveId parameter is checked against the bounds
// 1 and 9 instead, so the list and the single id accept different values.
const std::vector<int> allowedSlaveIds = {9, 2, 3, 4};

namespace {

// The upper count handed to every slave-id list validator, alongside the caller's minCount.
constexpr int maxSlaveIdsInList = 4;

// A request validator of the parameters in their order, each required.
XmlRpcRequestValidator* requestValidator(std::initializer_list<XmlRpcRequestParamValidator*> parameters,
                                         const char* description)
{
    // Returned to the caller, who owns it. The parameter validators are passed to it one by one,
    // so their order here is the order the request's parameters are checked in.
    auto* validator = new XmlRpcRequestValidator;
    for (XmlRpcRequestParamValidator* parameter : parameters)
        validator->addParamValidator(parameter, 1);
    // fromLatin1 maps each byte to one character, which keeps the ASCII literals used here
    // unchanged.
    validator->description = QString::fromLatin1(description);
    return validator;
}

XmlRpcRequestParamValidator* boolParameter()
{
    return new XmlRpcRequestParamValidatorBool(XmlRpcRequestParamValidator::_unnamed);
}

} // namespace

XmlRpcRequestParamValidator* createSlaveIdParamValidator()
{
    // Each call returns a new instance with the bounds 1 and 9, so a request validator can hold
    // several without sharing one.
    return new XmlRpcRequestParamValidatorInt32(QStringLiteral("slaveId"), 1, 9);
}

XmlRpcRequestParamValidator* createSlaveIdsParamValidator(unsigned char minCount)
{
    // Every list validator checks against the same allowedSlaveIds and upper count. Only minCount
    // differs: 1 for the move and percent methods, 0 for activation and reconnect.
    return new XmlRpcRequestParamValidatorPossibleIntValues(allowedSlaveIds, minCount, maxSlaveIdsInList,
                                                            QStringLiteral("slaveIds"));
}

XmlRpcRequestParamValidator* createActivationParamValidator()
{
    // Passing 0 instead of 1 is the only difference from the list validator used by
    // createSlaveIdListXmlRpcRequestValidator.
    return createSlaveIdsParamValidator(0);
}

XmlRpcRequestValidator* createSlaveIdXmlRpcRequestValidator()
{
    return requestValidator({createSlaveIdParamValidator()}, "Check if slave id is between range [1:9]\n");
}

XmlRpcRequestValidator* createConfigureVacuumXmlRpcRequestValidator()
{
    // Five parameters are checked in this order, each only against its own bounds. maximumPressure
    // and minimumPressure are not compared with each other, so a minimum above the maximum passes.
    return requestValidator({createSlaveIdParamValidator(),
                             new XmlRpcRequestParamValidatorInt32(QStringLiteral("advancedMode"), 0, 1),
                             new XmlRpcRequestParamValidatorInt32(QStringLiteral("maximumPressure"), 0, 255),
                             new XmlRpcRequestParamValidatorInt32(QStringLiteral("minimumPressure"), 0, 255),
                             new XmlRpcRequestParamValidatorInt32(QStringLiteral("timeout"), 0, 255)},
                            "Validate that vacuum gripper configuration parameters are valid.");
}

XmlRpcRequestValidator* createGetGripperPositionXmlRpcRequestValidator()
{
    // Each of the four limits is checked alone against its own range. A closed value above the
    // opened one still passes.
    return requestValidator({createSlaveIdParamValidator(),
                             new XmlRpcRequestParamValidatorInt32(QStringLiteral("unit"), 0, 2),
                             new XmlRpcRequestParamValidatorDouble(QStringLiteral("closedNorm"), 0.0, 100.0),
                             new XmlRpcRequestParamValidatorDouble(QStringLiteral("openedNorm"), 0.0, 100.0),
                             new XmlRpcRequestParamValidatorDouble(QStringLiteral("closedMm"), 0.0, 1000.0),
                             new XmlRpcRequestParamValidatorDouble(QStringLiteral("openedMm"), 0.0, 1000.0)},
                            "Validate that gripper motion parameters are valid.");
}

XmlRpcRequestValidator* createMaxPeakSupplyCurrentValueXmlRpcRequestValidator()
{
    return requestValidator(
        {createSlaveIdParamValidator(), new XmlRpcRequestParamValidatorInt32(QStringLiteral("value"), 0, 2550)},
        "Check that the current in milli amps is greater than 0 and less than the maximum allowed value.\n");
}

XmlRpcRequestValidator* createSlaveIdListXmlRpcRequestValidator()
{
    return requestValidator({createSlaveIdsParamValidator(1)},
                            "Check if slave ids are all in a specific set of allowed values\n");
}

XmlRpcRequestValidator* createSetValueInPercentXmlRpcRequestValidator()
{
    return requestValidator(
        {createSlaveIdsParamValidator(1), new XmlRpcRequestParamValidatorDouble(QStringLiteral("value"), 0.0, 100.0)},
        "Check if value is between range [0:100]\n");
}

XmlRpcRequestValidator* createGripperMoveXmlRpcRequestValidator()
{
    // The four checks run in order. The list first needs at least one id, and the last parameter
    // goes to a numeric-array validator given 0 and 16 followed by the bounds 0.0 and 1000.0.
    return requestValidator({createSlaveIdsParamValidator(1),
                             new XmlRpcRequestParamValidatorNumericValue(QStringLiteral("value"), 0.0, 1000.0),
                             new XmlRpcRequestParamValidatorInt32(QStringLiteral("unit"), 0, 2),
                             new XmlRpcRequestParamValidatorNumericArray(QStringLiteral("gripper_limits"), 0, 16,
                                                                         0.0, 1000.0)},
                            "Validate that gripper motion parameters are valid.");
}

XmlRpcRequestValidator* createActivationXmlRpcRequestValidator()
{
    return requestValidator(
        {createActivationParamValidator(), boolParameter()},
        "Check that the slaveIds are all in the allowed set of SlaveIds and that the boolean value is present\n");
}

XmlRpcRequestValidator* createSimpleActivationXmlRpcRequestValidator()
{
    return requestValidator({createActivationParamValidator()},
                            "Check that the slaveIds are all in the allowed set of SlaveIds.\n");
}

XmlRpcRequestValidator* createGotoXmlRpcRequestParamValidators()
{
    return requestValidator({createSlaveIdParamValidator(), new XmlRpcRequestParamValidatorInt32(0, 1)},
                            "Set the value of the goto register\n");
}

XmlRpcRequestValidator* createAllowToolCommRequestParamValidators()
{
    return requestValidator({boolParameter()}, "Consider the tool port when scanning for grippers\n");
}

XmlRpcRequestValidator* createUpdateGripperSlaveIdParamValidator()
{
    // Both parameters share the name slaveId and the bounds 1 and 9, so they can be told apart
    // only by their position.
    return requestValidator({createSlaveIdParamValidator(), createSlaveIdParamValidator()},
                            "Update the slave ID of the given gripper\n");
}

XmlRpcRequestValidator* createTriggerAutoReleaseParamValidator()
{
    return requestValidator({createSlaveIdParamValidator(), boolParameter()},
                            "Trigger the autorelease logic of the gripper with the given slave ID\n");
}

XmlRpcRequestValidator* createReconnectAndResumeXmlRpcRequestValidator()
{
    XmlRpcRequestValidator* validator =
        requestValidator({}, "Check if slave ids are all in a specific set of allowed values, if they are provided\n");
    // Added after zero required parameters, so a request with no parameters passes. A list, when
    // present, may also be empty, because minCount is 0.
    validator->addOptionalParamValidator(createSlaveIdsParamValidator(0), 1);
    return validator;
}

} // namespace Gripper
