#pragma once

#include "Unit.h"

#include <functional>
#include <memory>
#include <vector>

namespace HttpCommunication {
class XmlRpcMethodSet;
class XmlRpcRequest;
class XmlRpcResponse;
class XmlRpcServer;
} // namespace HttpCommunication

namespace Gripper {

class GripperLimitsFactory;
class GripperService;

// The daemon's XML-RPC methods: each reads the call's parameters, calls the
// gripper service and answers its result or a fault. Besides the library's
// faults 1 to 3 they answer 10 for a slave id without gripper, 11 for a scan
// that timed out and 12 for a reconnection that failed.
//
// The activation, scan, reconnection and slave-id waits of the service run
// nested event loops in which further calls are served, also of the same
// method; the handlers keep no state of their own, so that is safe.
class DriverGripperXmlRpcServer
{
public:
    using Request = HttpCommunication::XmlRpcRequest;
    using Response = HttpCommunication::XmlRpcResponse;

    // Registers every method on the server, which it keeps with the limits
    // factory. Registering uses neither the service nor the factory: a table
    // built only to read its methods may go without both.
    DriverGripperXmlRpcServer(std::unique_ptr<HttpCommunication::XmlRpcServer>&& server,
                              std::shared_ptr<GripperService> service,
                              std::unique_ptr<GripperLimitsFactory>&& limitsFactory);
    ~DriverGripperXmlRpcServer();

    // Listens on every IPv4 interface at the XML-RPC port; false when it cannot.
    bool start();
    void stop();

    // The registered methods, from which the API manual is rendered.
    const HttpCommunication::XmlRpcMethodSet& methods() const;

    // The common frame of the handlers that address grippers: logs the call
    // and answers fault 10 when the service does not know a slave id.
    Response* processGripperMethod(const Request* request, const std::function<Response*(const Request*)>& body);

    // Parameters of a call; a missing or mistyped one reads as 0, false or empty.
    static int getSlaveId(const Request* request);
    static int getIntValue(const Request* request, int index);
    static bool getBoolValue(const Request* request, int index);
    static float getFloatValue(const Request* request, int index);
    static float getFloatValueAtIndex(const Request* request, int index);
    static Unit getUnit(const Request* request, int index);
    // Parameter 0 as slave ids, each cut to 8 bits; empty (every gripper) when missing.
    static std::vector<unsigned char> extractSlaveIds(const Request* request);

private:
    void registerAllXmlRpcMethods();

    Response* processActivateAndWaitMethod(const Request* request);
    Response* processActivateIfRequiredAndWaitMethod(const Request* request);
    Response* processDeactivateAndWaitGripperMethod(const Request* request);
    Response* processIsGripperActivatedMethod(const Request* request);
    Response* processBlockingScanMethod(const Request* request);
    Response* processIsGripperConnectedMethod(const Request* request);
    Response* processSetForceMethod(const Request* request);
    Response* processSetSpeedMethod(const Request* request);
    Response* processOpenGripperMethod(const Request* request);
    Response* processCloseGripperMethod(const Request* request);
    Response* processStopGripperMethod(const Request* request);
    Response* processMoveMethod(const Request* request);
    Response* processConfigureVacuumMethod(const Request* request);
    Response* processGetCurrentPositionMethod(const Request* request);
    Response* processIsObjectDetectedMethod(const Request* request);
    Response* processGetObjectDetectionFlagMethod(const Request* request);
    Response* processGetFaultsMethod(const Request* request);
    Response* processGetMaximumCurrent(const Request* request);
    Response* processSetMaximumCurrent(const Request* request);
    Response* processSetMaximumCurrentOnAllGrippers(const Request* request);
    Response* processPauseAndDisconnect(const Request* request);
    Response* processReconnectAndResumeMethod(const Request* request);
    Response* processGotoRequest(const Request* request);
    Response* processAllowToolCommRequest(const Request* request);
    Response* processUpdateGripperSlaveId(const Request* request);
    Response* processTriggerAutoRelease(const Request* request);

    std::unique_ptr<HttpCommunication::XmlRpcServer> xmlRpcServer;
    std::shared_ptr<GripperService> gripperService;
    std::unique_ptr<GripperLimitsFactory> limitsFactory;
};

} // namespace Gripper
