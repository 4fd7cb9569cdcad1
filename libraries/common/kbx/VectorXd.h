#pragma once

#include <array>
#include <cstddef>

namespace kbx {

// A fixed-size vector of N values with indexed access.
template <typename T, std::size_t N>
using VectorXd = std::array<T, N>;

} // namespace kbx
