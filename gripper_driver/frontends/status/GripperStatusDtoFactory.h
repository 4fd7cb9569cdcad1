#pragma once

#include "GripperStatusDto.h"

#include <memory>

namespace Gripper {

class GripperService;

// The status record of one gripper, read through the gripper service.
class GripperStatusDtoFactory
{
public:
    explicit GripperStatusDtoFactory(std::shared_ptr<GripperService> const& gripperService);
    virtual ~GripperStatusDtoFactory();

    // A new record; GripperNotFoundException when the service does not know
    // the id, also when the gripper leaves the list between two of its reads.
    // Virtual so that a test can make a gripper leave in the middle of a pass.
    virtual std::shared_ptr<GripperStatusDto> getCurrentGripperStatus(int slaveId);

private:
    std::shared_ptr<GripperService> gripperService;
};

} // namespace Gripper
