#pragma once

#include <cmath>
#include <limits>

namespace kbx {

// The value truncated toward zero to the integer type Int, saturated at Int's
// bounds; a value that is not a number gives 0. Unlike a plain cast this is
// defined for every double.
template <typename Int>
Int truncateSaturated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

} // namespace kbx
