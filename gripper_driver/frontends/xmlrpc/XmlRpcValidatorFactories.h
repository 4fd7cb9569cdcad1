#pragma once

#include <vector>

namespace HttpCommunication {
class XmlRpcRequestParamValidator;
class XmlRpcRequestValidator;
} // namespace HttpCommunication

// The parameter checks of the driver's XML-RPC methods. Every factory returns
// a new validator owned by the caller. A single slave id lies in 1 .. 9; a
// slave-id list holds at most four of allowedSlaveIds.
namespace Gripper {

extern const std::vector<int> allowedSlaveIds;

HttpCommunication::XmlRpcRequestParamValidator* createSlaveIdParamValidator();
HttpCommunication::XmlRpcRequestParamValidator* createSlaveIdsParamValidator(unsigned char minCount);
HttpCommunication::XmlRpcRequestParamValidator* createActivationParamValidator();

HttpCommunication::XmlRpcRequestValidator* createSlaveIdXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createConfigureVacuumXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createGetGripperPositionXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createMaxPeakSupplyCurrentValueXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createSlaveIdListXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createSetValueInPercentXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createGripperMoveXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createActivationXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createSimpleActivationXmlRpcRequestValidator();
HttpCommunication::XmlRpcRequestValidator* createGotoXmlRpcRequestParamValidators();
HttpCommunication::XmlRpcRequestValidator* createAllowToolCommRequestParamValidators();
HttpCommunication::XmlRpcRequestValidator* createUpdateGripperSlaveIdParamValidator();
HttpCommunication::XmlRpcRequestValidator* createTriggerAutoReleaseParamValidator();
HttpCommunication::XmlRpcRequestValidator* createReconnectAndResumeXmlRpcRequestValidator();

} // namespace Gripper
