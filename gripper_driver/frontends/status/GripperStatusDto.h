#pragma once

#include "dto/dto/oatpp_object_mappers/Field.h"

#include <cstdint>
#include <optional>

// The status of one gripper as the status broadcast sends it. Positions,
// speed and force are percent of the gripper's 0..255 scale.
struct GripperStatusDto
{
    std::optional<bool> activated;
    std::optional<float> currentPosition;
    std::optional<float> targetPosition;
    std::optional<float> targetSpeed;
    std::optional<float> targetForce;
    std::optional<std::uint8_t> objectFlag;

    template <typename Record, typename Visit>
    static void forEachField(Record& record, Visit&& visit)
    {
        visit(Dto::Field{"activated", true}, record.activated);
        visit(Dto::Field{"currentPosition", true}, record.currentPosition);
        visit(Dto::Field{"targetPosition", true}, record.targetPosition);
        visit(Dto::Field{"targetSpeed", true}, record.targetSpeed);
        visit(Dto::Field{"targetForce", true}, record.targetForce);
        visit(Dto::Field{"objectFlag", true}, record.objectFlag);
    }
};
