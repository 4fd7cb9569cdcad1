#pragma once

#include "GripperStatusDto.h"

#include <memory>
#include <string>
#include <unordered_map>

// The status of every gripper of the list, keyed by its slave id in decimal.
// The members' order in the text is the map's: not to be relied on.
struct GrippersStatusDto
{
    std::optional<std::unordered_map<std::string, std::shared_ptr<GripperStatusDto>>> grippers;

    template <typename Record, typename Visit>
    static void forEachField(Record& record, Visit&& visit)
    {
        visit(Dto::Field{"grippers", true}, record.grippers);
    }
};
