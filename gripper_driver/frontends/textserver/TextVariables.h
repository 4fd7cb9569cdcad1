#pragma once

#include <QString>
#include <QtGlobal>

namespace Gripper {

class GripperService;

// The SET and GET variables of the text protocol as tables over the gripper
// service. Control exceptions of the service pass through to the caller.
namespace TextVariables {

// What a SET pair does to the command's answer.
enum class SetOutcome { Unchanged, Acknowledge, NotAcknowledge, Unhandled };

// Applies one SET pair (other than the selection SID, which is the server's) to the selected gripper.
SetOutcome applySet(GripperService& service, const QString& variable, int slaveId, quint8 byte);

// The answer value of one GET variable; "?" for a variable that is not in the table.
QString readGet(GripperService& service, const QString& variable, const QString& argument, int slaveId);

} // namespace TextVariables

} // namespace Gripper
