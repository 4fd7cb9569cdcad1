#pragma once

#include <QtGlobal>

namespace Gripper {

// One slave-id change that a client asked for, from the queue to its end.
// The list's map lock guards its stage: the list thread takes a queued change
// and ends it, the client's wait withdraws one that has not started.
struct SlaveIdChange
{
    enum class Stage
    {
        Queued,
        UnderWay,
        Succeeded,
        Failed,
        // Another gripper holds the new id by the time the change starts.
        Refused,
        Withdrawn,
    };

    quint8 oldId = 0;
    quint8 newId = 0;
    Stage stage = Stage::Queued;

    bool hasEnded() const { return stage != Stage::Queued && stage != Stage::UnderWay; }
};

} // namespace Gripper
