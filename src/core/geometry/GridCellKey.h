#pragma once

#include <cstdint>

namespace fendral::core {

// A cell of a uniform 3-D grid as one sortable key: 21 bits per axis, so indices from 0 to
// about two million a side are kept apart (larger ones wrap and share keys).
inline std::uint64_t gridCellKey(std::int64_t i, std::int64_t j, std::int64_t k)
{
    constexpr std::uint64_t mask = (std::uint64_t{1} << 21) - 1;
    return ((static_cast<std::uint64_t>(i) & mask) << 42) | ((static_cast<std::uint64_t>(j) & mask) << 21) |
           (static_cast<std::uint64_t>(k) & mask);
}

} // namespace fendral::core
