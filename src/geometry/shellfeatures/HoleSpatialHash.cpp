/*
 * Files item indices under one key hashed from their point's three cell indices; inserting and
 * querying both go through cellIndex and cellKey, so they agree on the cell.
 */
#include "geometry/shellfeatures/HoleSpatialHash.h"

#include <cmath>
#include <limits>

namespace fendral::geometry::shellfeatures {

namespace {

constexpr double kHoleHashSmallestCell = 1e-6;

} // namespace

HoleSpatialHash::HoleSpatialHash(double cellSize)
    : cellSize_(cellSize >= kHoleHashSmallestCell ? cellSize : kHoleHashSmallestCell)
{ }

std::int64_t HoleSpatialHash::cellIndex(double coordinate) const
{
    // With cell size 2, -0.5 falls in cell -1; truncation would put it in cell 0 beside 0.5.
    const double cell = std::floor(coordinate / cellSize_);
    constexpr double lowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double highest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Negated so that NaN is caught too, before the cast below, which would be undefined for it.
    if (!(cell >= lowest && cell <= highest)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // The 64-bit result leaves room for the query's steps of one beyond the 32-bit ends.
    return static_cast<std::int64_t>(cell);
}

std::int64_t HoleSpatialHash::cellKey(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    // Unsigned products wrap where signed ones would overflow; the bits are the same.
    const auto mix = [](std::int64_t index, std::uint64_t prime) { return static_cast<std::uint64_t>(index) * prime; };
    return static_cast<std::int64_t>(mix(ix, 73856093u) ^ mix(iy, 19349663u) ^ mix(iz, 83492791u));
}

void HoleSpatialHash::insert(const core::Vec3& point, std::size_t index)
{
    cells_[cellKey(cellIndex(point[0]), cellIndex(point[1]), cellIndex(point[2]))].push_back(index);
}

} // namespace fendral::geometry::shellfeatures
