/*
 * Exposes the gripper service as XML-RPC methods. The constructor fills the wrapped server's
 * method set from a table of name, validator factory, return-type accessor and member-function
 * handler. Each handler reads the call's parameters by position, calls the service, and returns a
 * newly allocated success or fault response. Most handlers run inside processGripperMethod, which
 * logs the call and turns GripperNotFoundException into fault 10. The scan, pause, reconnect and
 * tool-port handlers log for themselves, and the scan and reconnect handlers answer their own
 * faults 11 and 12. Slave-id lists travel from unsigned int through unsigned char to quint8 before
 * they reach the service.
 */
#include "DriverGripperXmlRpcServer.h"

#include "GripperLimitsFactory.h"
#include "GripperNotFoundException.h"
#include "XmlRpcValidatorFactories.h"
#include "service/GripperService.h"
#include "xmlrpc/LogRequest.h"
#include "xmlrpc/XmlRpcMethod.h"
#include "xmlrpc/XmlRpcRequest.h"
#include "xmlrpc/XmlRpcRequestValidator.h"
#include "xmlrpc/XmlRpcResponseFault.h"
#include "xmlrpc/XmlRpcResponseSuccess.h"
#include "xmlrpc/XmlRpcServer.h"
#include "xmlrpc/XmlRpcValueBool.h"
#include "xmlrpc/XmlRpcValueConverters.h"
#include "xmlrpc/XmlRpcValueDouble.h"
#include "xmlrpc/XmlRpcValueInt32.h"
#include "xmlrpc/XmlRpcValueString.h"

#include <QDebug>

namespace Gripper {

using namespace HttpCommunication;

namespace {

// Wait limit in milliseconds passed to the service's wait-until-set and move calls by the goto,
// stop and move handlers.
constexpr int echoTimeoutMs = 1000;

// Reads the parameter by position, with no check here, so the index must be within the call's
// parameters.
const XmlRpcValue* parameter(const XmlRpcRequest* request, int index)
{
    return request->parameterSet().at(index)->value();
}

// Every handler's answer is created with new and handed back to the library as a raw pointer.
XmlRpcResponse* success(XmlRpcValue* value)
{
    return new XmlRpcResponseSuccess(value);
}

XmlRpcResponse* boolResponse(bool value)
{
    return success(new XmlRpcValueBool(value));
}

XmlRpcResponse* intResponse(int value)
{
    return success(new XmlRpcValueInt32(value));
}

// Copies element by element; both types are 8-bit unsigned, so {3, 250} stays {3, 250}.
std::vector<quint8> toQuint8(const std::vector<unsigned char>& ids)
{
    return std::vector<quint8>(ids.begin(), ids.end());
}

// One row of the method table.
struct MethodEntry
{
    // Method name as clients call it; converted from Latin-1 at registration.
    const char* name;
    XmlRpcRequestValidator* (*createValidator)(); // null: every call is accepted
    // A function rather than a string so that rows can name the static type-string accessors of
    // the value classes.
    const QString& (*returnType)();
    // Member-function pointer, called on the object registered as the method's target.
    XmlRpcMethod<DriverGripperXmlRpcServer>::Handler handler;
};

} // namespace

// Registration runs last, so the method set is complete when the constructor returns; nothing
// listens until start is called.
DriverGripperXmlRpcServer::DriverGripperXmlRpcServer(std::unique_ptr<XmlRpcServer>&& server,
                                                     std::shared_ptr<GripperService> service,
                                                     std::unique_ptr<GripperLimitsFactory>&& limitsFactory)
    : xmlRpcServer(std::move(server)), gripperService(std::move(service)), limitsFactory(std::move(limitsFactory))
{
    registerAllXmlRpcMethods();
}

// Defaulted here, where the unique_ptr targets are complete types, as their deleters require.
DriverGripperXmlRpcServer::~DriverGripperXmlRpcServer() = default;

bool DriverGripperXmlRpcServer::start()
{
    return xmlRpcServer->start();
}

void DriverGripperXmlRpcServer::stop()
{
    xmlRpcServer->stop();
    qInfo() << "Server stopped";
}

const XmlRpcMethodSet& DriverGripperXmlRpcServer::methods() const
{
    // The set lives in the wrapped server; registerAllXmlRpcMethods inserted every method into it.
    return xmlRpcServer->methods();
}

void DriverGripperXmlRpcServer::registerAllXmlRpcMethods()
{
    using Self = DriverGripperXmlRpcServer;
    // Addresses of the static type-string accessors, named once so that each table row stays
    // short.
    const auto boolean = &XmlRpcValueBool::staticTypeString;
    const auto int32 = &XmlRpcValueInt32::staticTypeString;
    const auto number = &XmlRpcValueDouble::staticTypeString;
    // Each row becomes one registered method. Three rows, scanBlocking,
    // setMaximumCurrentOnAllGrippers and pauseAndDisconnect, have no validator factory.
    const MethodEntry table[] = {
        {"activate", createActivationXmlRpcRequestValidator, boolean, &Self::processActivateAndWaitMethod},
        {"activateIfRequired", createSimpleActivationXmlRpcRequestValidator, boolean,
         &Self::processActivateIfRequiredAndWaitMethod},
        {"deactivate", createSimpleActivationXmlRpcRequestValidator, boolean,
         &Self::processDeactivateAndWaitGripperMethod},
        {"isGripperActivated", createSlaveIdXmlRpcRequestValidator, boolean, &Self::processIsGripperActivatedMethod},
        {"scanBlocking", nullptr, boolean, &Self::processBlockingScanMethod},
        {"isGripperConnected", createSlaveIdXmlRpcRequestValidator, boolean, &Self::processIsGripperConnectedMethod},
        {"setForce", createSetValueInPercentXmlRpcRequestValidator, boolean, &Self::processSetForceMethod},
        {"setSpeed", createSetValueInPercentXmlRpcRequestValidator, boolean, &Self::processSetSpeedMethod},
        {"openGripper", createSlaveIdXmlRpcRequestValidator, boolean, &Self::processOpenGripperMethod},
        {"closeGripper", createSlaveIdXmlRpcRequestValidator, boolean, &Self::processCloseGripperMethod},
        {"stopGripper", createSlaveIdXmlRpcRequestValidator, boolean, &Self::processStopGripperMethod},
        {"move", createGripperMoveXmlRpcRequestValidator, boolean, &Self::processMoveMethod},
        {"configureVacuum", createConfigureVacuumXmlRpcRequestValidator, boolean,
         &Self::processConfigureVacuumMethod},
        {"getCurrentPosition", createGetGripperPositionXmlRpcRequestValidator, number,
         &Self::processGetCurrentPositionMethod},
        {"isObjectDetected", createSlaveIdXmlRpcRequestValidator, boolean, &Self::processIsObjectDetectedMethod},
        {"getObjectDetectionFlag", createSlaveIdXmlRpcRequestValidator, int32,
         &Self::processGetObjectDetectionFlagMethod},
        {"getFault", createSlaveIdXmlRpcRequestValidator, int32, &Self::processGetFaultsMethod},
        {"getMaximumCurrent", createSlaveIdXmlRpcRequestValidator, int32, &Self::processGetMaximumCurrent},
        {"setMaximumCurrent", createMaxPeakSupplyCurrentValueXmlRpcRequestValidator, boolean,
         &Self::processSetMaximumCurrent},
        {"setMaximumCurrentOnAllGrippers", nullptr, boolean, &Self::processSetMaximumCurrentOnAllGrippers},
        {"pauseAndDisconnect", nullptr, boolean, &Self::processPauseAndDisconnect},
        {"reconnectAndResume", createReconnectAndResumeXmlRpcRequestValidator, boolean,
         &Self::processReconnectAndResumeMethod},
        {"goto", createGotoXmlRpcRequestParamValidators, boolean, &Self::processGotoRequest},
        {"allowToolComm", createAllowToolCommRequestParamValidators, boolean, &Self::processAllowToolCommRequest},
        {"updateSlaveId", createUpdateGripperSlaveIdParamValidator, boolean, &Self::processUpdateGripperSlaveId},
        {"triggerAutoRelease", createTriggerAutoReleaseParamValidator, boolean, &Self::processTriggerAutoRelease},
    };
    // Each method's factory is called on its own, so methods that share a factory, such as
    // openGripper and closeGripper, get separate validator objects.
    for (const MethodEntry& entry : table) {
        xmlRpcServer->methods().insert(new XmlRpcMethod<Self>(
            QString::fromLatin1(entry.name), entry.createValidator ? entry.createValidator() : nullptr,
            entry.returnType(), this, entry.handler));
    }
}

// Only GripperNotFoundException is caught; any other exception from the body, such as
// std::out_of_range from move, goes to the caller. The fault text is a fixed prefix followed by
// what(): if what() were "7", the text would be "Cannot find gripper with requested ID 7".
XmlRpcResponse* DriverGripperXmlRpcServer::processGripperMethod(
    const XmlRpcRequest* request, const std::function<XmlRpcResponse*(const XmlRpcRequest*)>& body)
{
    logRequest(request);
    try {
        return body(request);
    } catch (const GripperNotFoundException& e) {
        const QString text = QStringLiteral("Cannot find gripper with requested ID ") + QString::fromUtf8(e.what());
        qWarning().noquote() << text;
        return new XmlRpcResponseFault(10, text);
    }
}

// --- parameters -------------------------------------------------------------------

int DriverGripperXmlRpcServer::getSlaveId(const XmlRpcRequest* request)
{
    // Methods that address a single gripper take its slave id as parameter 0.
    return getIntValue(request, 0);
}

int DriverGripperXmlRpcServer::getIntValue(const XmlRpcRequest* request, int index)
{
    return parameter(request, index)->toInt32()->value();
}

bool DriverGripperXmlRpcServer::getBoolValue(const XmlRpcRequest* request, int index)
{
    return parameter(request, index)->toBool()->value();
}

float DriverGripperXmlRpcServer::getFloatValue(const XmlRpcRequest* request, int index)
{
    // Narrows the double to float, which keeps about seven significant digits.
    return static_cast<float>(XmlRpcValueConverters::toDouble(*parameter(request, index)));
}

float DriverGripperXmlRpcServer::getFloatValueAtIndex(const XmlRpcRequest* request, int index)
{
    // Same result as getFloatValue; the position read uses this name for its four limit values.
    return getFloatValue(request, index);
}

Unit DriverGripperXmlRpcServer::getUnit(const XmlRpcRequest* request, int index)
{
    // Casts without a range check, so the int must be one of Unit's enumerator values.
    return static_cast<Unit>(getIntValue(request, index));
}

std::vector<unsigned char> DriverGripperXmlRpcServer::extractSlaveIds(const XmlRpcRequest* request)
{
    const XmlRpcValue* ids = parameter(request, 0);
    if (ids->isInvalid())
        return {};
    std::vector<unsigned char> slaveIds;
    for (unsigned int id : XmlRpcValueConverters::toStdVectorUInt(*ids))
        slaveIds.push_back(static_cast<unsigned char>(id & 0xFF));
    return slaveIds;
}

// --- activation -------------------------------------------------------------------

XmlRpcResponse* DriverGripperXmlRpcServer::processActivateAndWaitMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // The id list comes from parameter 0 and the bool flag from parameter 1.
        return boolResponse(gripperService->activateAndWait(toQuint8(extractSlaveIds(call)), getBoolValue(call, 1)));
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processActivateIfRequiredAndWaitMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        return boolResponse(gripperService->activateIfRequiredAndWait(toQuint8(extractSlaveIds(call))));
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processDeactivateAndWaitGripperMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        return boolResponse(gripperService->deactivateAndWait(toQuint8(extractSlaveIds(call))));
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processIsGripperActivatedMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        return boolResponse(gripperService->isActivated(getSlaveId(call)));
    });
}

// --- list and bus -----------------------------------------------------------------

XmlRpcResponse* DriverGripperXmlRpcServer::processBlockingScanMethod(const XmlRpcRequest* request)
{
    // Runs outside the gripper frame because it addresses no slave id. A false result from the
    // blocking scan becomes fault 11.
    logRequest(request);
    if (!gripperService->requestBlockingScan())
        return new XmlRpcResponseFault(11, QStringLiteral("Timeout while waiting for scan to complete"));
    // After a successful scan the found ids are answered as a string holding a JSON array of
    // numbers, not as an XML-RPC array.
    const QVector<quint8> ids = gripperService->getDiscoveredSlaveIds();
    const std::string text =
        XmlRpcValueConverters::toNumericJsonArrayString(std::vector<unsigned char>(ids.begin(), ids.end()));
    return success(new XmlRpcValueString(QString::fromStdString(text)));
}

XmlRpcResponse* DriverGripperXmlRpcServer::processIsGripperConnectedMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        return boolResponse(gripperService->isGripperConnected(getSlaveId(call)));
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processPauseAndDisconnect(const XmlRpcRequest* request)
{
    logRequest(request);
    // Always answers true; disconnectAndPause has no result that is checked here.
    gripperService->disconnectAndPause();
    return boolResponse(true);
}

XmlRpcResponse* DriverGripperXmlRpcServer::processReconnectAndResumeMethod(const XmlRpcRequest* request)
{
    logRequest(request);
    // The id list is read as in activation; if the service reports false, the answer is fault 12
    // instead of false.
    if (!gripperService->reconnectAndResume(toQuint8(extractSlaveIds(request))))
        return new XmlRpcResponseFault(12, QStringLiteral("Could not reconnect to grippers"));
    return boolResponse(true);
}

XmlRpcResponse* DriverGripperXmlRpcServer::processAllowToolCommRequest(const XmlRpcRequest* request)
{
    logRequest(request);
    // The bool at parameter 0 is the only parameter; the answer is true as soon as the switch is
    // set.
    gripperService->setConsiderToolPort(getBoolValue(request, 0));
    return boolResponse(true);
}

// A change that was refused or that the gripper did not confirm in time is
// answered false, not reported as done; a slave id without gripper is fault
// 10, as for every other method.
XmlRpcResponse* DriverGripperXmlRpcServer::processUpdateGripperSlaveId(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // The new id is the int at parameter 1, converted to the service's parameter type at the
        // call.
        return boolResponse(gripperService->updateGripperSlaveId(getSlaveId(call), getIntValue(call, 1)));
    });
}

// --- requests ---------------------------------------------------------------------

XmlRpcResponse* DriverGripperXmlRpcServer::processSetForceMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // One percentage from parameter 1 is applied to every listed id. The answer is true
        // whenever the call returns without throwing.
        gripperService->setForceNormRequest(toQuint8(extractSlaveIds(call)), getFloatValue(call, 1));
        return boolResponse(true);
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processSetSpeedMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        gripperService->setSpeedNormRequest(toQuint8(extractSlaveIds(call)), getFloatValue(call, 1));
        return boolResponse(true);
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processOpenGripperMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // Answers true once the request is handed to the service; it does not wait for the motion.
        gripperService->setGripperOpen(getSlaveId(call));
        return boolResponse(true);
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processCloseGripperMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        gripperService->setGripperClose(getSlaveId(call));
        return boolResponse(true);
    });
}

// Holds the fingers where they are: goto off, then the current position as the request.
XmlRpcResponse* DriverGripperXmlRpcServer::processStopGripperMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        const int slaveId = getSlaveId(call);
        // Goto is cleared and awaited first, then the position read after that wait becomes the
        // new request. Each wait is limited to echoTimeoutMs.
        gripperService->setGotoAndWaitUntilSet(slaveId, false, echoTimeoutMs);
        gripperService->setPositionRequestAndWaitUntilSet(static_cast<quint8>(slaveId),
                                                          gripperService->getPosition(slaveId), echoTimeoutMs);
        return boolResponse(true);
    });
}

// Four limit values per slave id; fewer make the limits factory throw
// std::out_of_range, which is answered as fault 1 with its text.
XmlRpcResponse* DriverGripperXmlRpcServer::processMoveMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // The ids are read first because their count tells the factory how many four-value groups
        // to take from parameter 3; two ids need eight values.
        const std::vector<quint8> slaveIds = toQuint8(extractSlaveIds(call));
        const std::vector<GripperLimits> limits = limitsFactory->createFromRawVectors(
            XmlRpcValueConverters::toStdVector(*parameter(call, 3)), static_cast<unsigned>(slaveIds.size()));
        // The target position (parameter 1) and unit (parameter 2) are shared by every id, while
        // the limits are per id.
        gripperService->moveGripperToPosition(slaveIds, getFloatValue(call, 1), getUnit(call, 2), limits,
                                              echoTimeoutMs);
        return boolResponse(true);
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processConfigureVacuumMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // Parameter order is slave id, advanced mode, maximum pressure, minimum pressure, timeout.
        const int slaveId = getSlaveId(call);
        const int advancedMode = getIntValue(call, 1);
        const int maximumPressure = getIntValue(call, 2);
        const int minimumPressure = getIntValue(call, 3);
        const int timeout = getIntValue(call, 4);
        // The vacuum settings are written to the general request fields in this order: minimum
        // pressure as force, timeout as speed, maximum pressure as position, and advanced mode as
        // gripper mode.
        gripperService->setForceRequest(slaveId, minimumPressure);
        gripperService->setSpeedRequest(slaveId, timeout);
        gripperService->setPositionRequest(slaveId, static_cast<quint8>(maximumPressure));
        gripperService->setGripperModeRequest(slaveId, static_cast<quint8>(advancedMode));
        return boolResponse(true);
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processSetMaximumCurrent(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // The cast keeps the low 16 bits of the int, so 70000 becomes 4464.
        gripperService->setMaxPeakSupplyCurrent(getSlaveId(call), static_cast<quint16>(getIntValue(call, 1)));
        return boolResponse(true);
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processSetMaximumCurrentOnAllGrippers(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // Reads only a bool at parameter 0, with no slave id, yet runs in the gripper frame, so a
        // not-found exception from the service still becomes fault 10.
        gripperService->setMaxPeakSupplyCurrentOnAllGrippers(getBoolValue(call, 0));
        return boolResponse(true);
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processGotoRequest(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // Any nonzero int at parameter 1 turns goto on, so 2 acts like 1.
        gripperService->setGotoAndWaitUntilSet(getSlaveId(call), getIntValue(call, 1) != 0, echoTimeoutMs);
        return boolResponse(true);
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processTriggerAutoRelease(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // The bool at parameter 1 is passed as triggerAutoRelease's second argument.
        gripperService->triggerAutoRelease(getSlaveId(call), getBoolValue(call, 1));
        return boolResponse(true);
    });
}

// --- reads ------------------------------------------------------------------------

XmlRpcResponse* DriverGripperXmlRpcServer::processGetCurrentPositionMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // Four floats at parameters 2 to 5 build one limits object; parameter 0 is the slave id
        // and parameter 1 the unit.
        const GripperLimits limits =
            limitsFactory->create(getFloatValueAtIndex(call, 2), getFloatValueAtIndex(call, 3),
                                  getFloatValueAtIndex(call, 4), getFloatValueAtIndex(call, 5));
        const float position = gripperService->findPositionInGivenUnit(getSlaveId(call), getUnit(call, 1), limits);
        // The float position is answered as an XML-RPC double.
        return success(new XmlRpcValueDouble(position));
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processIsObjectDetectedMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        return boolResponse(gripperService->isObjectDetected(getSlaveId(call)));
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processGetObjectDetectionFlagMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // Answers the raw flag as an int, whereas isObjectDetected answers the service's bool.
        return intResponse(gripperService->getObjectFlag(getSlaveId(call)));
    });
}

XmlRpcResponse* DriverGripperXmlRpcServer::processGetFaultsMethod(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        // Answers the raw fault flag as an int, without the zero padding of the text protocol.
        return intResponse(gripperService->getFaultFlag(getSlaveId(call)));
    });
}

// In units of 10 mA, as the gripper stores it.
XmlRpcResponse* DriverGripperXmlRpcServer::processGetMaximumCurrent(const XmlRpcRequest* request)
{
    return processGripperMethod(request, [this](const XmlRpcRequest* call) {
        return intResponse(gripperService->getMaxPeakSupplyCurrent(getSlaveId(call)));
    });
}

} // namespace Gripper
