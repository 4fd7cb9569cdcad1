#pragma once

namespace Gripper {

// Unit of a finger position value; travels as int on the front-ends.
enum Unit
{
    Percent = 0,
    Millimeter = 1,
    Inch = 2,
};

} // namespace Gripper
