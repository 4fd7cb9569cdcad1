#include "RtuLine.h"

namespace Gripper {

RtuLine::~RtuLine() = default;

} // namespace Gripper
