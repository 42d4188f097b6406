#include "mesh/repair/PointWeld.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkSMPTools.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace fendral::mesh {

namespace {

// A point's position beside its id, so the sort moves the values it compares rather than
// looking them up through the ids.
struct PlacedPoint {
    double position[3];
    vtkIdType id;
};

bool samePosition(const PlacedPoint& a, const PlacedPoint& b)
{
    return a.position[0] == b.position[0] && a.position[1] == b.position[1] && a.position[2] == b.position[2];
}

bool byPositionThenId(const PlacedPoint& a, const PlacedPoint& b)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (a.position[axis] != b.position[axis]) {
            return a.position[axis] < b.position[axis];
        }
    }
    return a.id < b.id;
}

} // namespace

std::vector<vtkIdType> weldPointsByPosition(const std::vector<double>& coordinates)
{
    return weldPointsByPosition(coordinates.data(), coordinates.size() / 3);
}

std::vector<vtkIdType> weldPointsByPosition(const double* coordinates, std::size_t pointCount)
{
    const auto count = static_cast<vtkIdType>(pointCount);
    std::vector<vtkIdType> welded(pointCount);
    ParallelBuffer<PlacedPoint> sorted(pointCount);
    std::atomic<bool> anyNonFinite{false};
    vtkSMPTools::For(0, count, [&](vtkIdType first, vtkIdType last) {
        bool nonFinite = false;
        for (vtkIdType i = first; i < last; ++i) {
            const double* p = coordinates + 3 * i;
            welded[static_cast<std::size_t>(i)] = i;
            sorted[static_cast<std::size_t>(i)] = {{p[0], p[1], p[2]}, i};
            nonFinite = nonFinite || !(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        }
        if (nonFinite) {
            anyNonFinite.store(true, std::memory_order_relaxed);
        }
    });
    if (anyNonFinite.load()) {
        sorted.erase(std::remove_if(sorted.begin(), sorted.end(),
                                    [](const PlacedPoint& point) {
                                        const double* p = point.position;
                                        return !(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
                                    }),
                     sorted.end());
    }
    vtkSMPTools::Sort(sorted.begin(), sorted.end(), byPositionThenId);
    forEachRun(sorted, samePosition, [&](std::size_t first, std::size_t end) {
        for (std::size_t copy = first + 1; copy < end; ++copy) {
            welded[static_cast<std::size_t>(sorted[copy].id)] = sorted[first].id;
        }
    });
    return welded;
}

} // namespace fendral::mesh
