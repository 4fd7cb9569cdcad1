#pragma once

#include "GrippersStatusDto.h"

#include <memory>

namespace Gripper {

class GripperService;
class GripperStatusDtoFactory;

// The status record of every gripper of the list. A pass takes the list's
// ids once and reads each gripper call by call, without a lock across them.
class GrippersStatusDtoFactory
{
public:
    GrippersStatusDtoFactory(std::shared_ptr<GripperService> const& gripperService,
                             std::shared_ptr<GripperStatusDtoFactory> const& gripperStatusDtoFactory);
    virtual ~GrippersStatusDtoFactory();

    // A new record; GripperNotFoundException when a gripper left the list during the pass.
    std::shared_ptr<GrippersStatusDto> getCurrentGrippersStatus() const;

private:
    std::shared_ptr<GripperService> gripperService;
    std::shared_ptr<GripperStatusDtoFactory> gripperStatusDtoFactory;
};

} // namespace Gripper
