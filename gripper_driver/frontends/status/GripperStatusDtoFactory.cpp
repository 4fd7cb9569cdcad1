/*
 * Builds one gripper's status record from separate gripper service reads, turning the raw 0..255
 * values of position, speed and force into percentages.
 */
#include "GripperStatusDtoFactory.h"

#include "service/GripperService.h"

namespace Gripper {

GripperStatusDtoFactory::GripperStatusDtoFactory(std::shared_ptr<GripperService> const& gripperService)
    : gripperService(gripperService)
{
}

GripperStatusDtoFactory::~GripperStatusDtoFactory() = default;

std::shared_ptr<GripperStatusDto> GripperStatusDtoFactory::getCurrentGripperStatus(int slaveId)
{
    // Each read is its own service call, so the fields may come from different moments. activated
    // and objectFlag are stored as read; the other four go through the service's percent
    // conversion.
    const auto percent = [this](quint8 raw) { return gripperService->findPercentageNormFromGripperValue(raw); };
    auto status = std::make_shared<GripperStatusDto>();
    status->activated = gripperService->isActivated(slaveId);
    status->currentPosition = percent(gripperService->getPosition(slaveId));
    status->targetPosition = percent(gripperService->getPositionRequestEcho(slaveId));
    status->targetSpeed = percent(gripperService->getSpeedRequest(slaveId));
    status->targetForce = percent(gripperService->getForceRequest(slaveId));
    status->objectFlag = gripperService->getObjectFlag(slaveId);
    return status;
}

} // namespace Gripper
