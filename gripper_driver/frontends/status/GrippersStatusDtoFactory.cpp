/*
 * Assembles the status of every discovered gripper into one map keyed by slave id, handing each
 * entry to the per-gripper factory.
 */
#include "GrippersStatusDtoFactory.h"

#include "GripperStatusDtoFactory.h"
#include "service/GripperService.h"

#include <string>

namespace Gripper {

GrippersStatusDtoFactory::GrippersStatusDtoFactory(
    std::shared_ptr<GripperService> const& gripperService,
    std::shared_ptr<GripperStatusDtoFactory> const& gripperStatusDtoFactory)
    : gripperService(gripperService), gripperStatusDtoFactory(gripperStatusDtoFactory)
{
}

GrippersStatusDtoFactory::~GrippersStatusDtoFactory() = default;

std::shared_ptr<GrippersStatusDto> GrippersStatusDtoFactory::getCurrentGrippersStatus() const
{
    auto status = std::make_shared<GrippersStatusDto>();
    // emplace() makes grippers hold a map even when no gripper is discovered, so the record
    // carries an empty map rather than no value.
    auto& grippers = status->grippers.emplace();
    for (quint8 slaveId : gripperService->getDiscoveredSlaveIds())
        grippers[std::to_string(slaveId)] = gripperStatusDtoFactory->getCurrentGripperStatus(slaveId);
    return status;
}

} // namespace Gripper
