/*
 * Records how high the border loops around an axis reach, in one-degree bins, and answers range
 * queries on them. The builder skips loops that do not wind round the axis and spreads each
 * remaining edge over the bins it passes. Heights are measured along the frame's up axis from its
 * origin, so callers must compare them with heights of the same frame. Queries walk the bins in
 * steps of at most one degree and take the maximum.
 */
#include "geometry/trimlines/OpenRimHeights.h"

#include "mesh/geom/BoundaryLoops.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::geometry::trimlines {

namespace {

constexpr double kRimPi = 3.14159265358979323846;
constexpr int kRimBins = 360;

int binOf(double azimuthDeg)
{
    // The clamp keeps the index valid even if the wrapped angle comes out as 360.
    return std::clamp(static_cast<int>(std::floor(mesh::geom::wrapDegrees360(azimuthDeg))), 0, kRimBins - 1);
}

} // namespace

double OpenRimHeights::lowest()
{
    // Minus infinity loses to every real height, so bins and results can start from it and be
    // raised with max.
    return -std::numeric_limits<double>::infinity();
}

OpenRimHeights OpenRimHeights::of(vtkPolyData* surface, const mesh::geom::AxisFrame& frame, double centreSide,
                                  double centreFront)
{
    OpenRimHeights rim;
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return rim;
    }
    const core::Vec3 axis = frame.origin + frame.side * centreSide + frame.front * centreFront;
    const auto azimuthOf = [&](const core::Vec3& d) {
        return std::atan2(core::dot(d, frame.side), core::dot(d, frame.front)) * 180.0 / kRimPi;
    };
    std::vector<double> highest(kRimBins, lowest());
    bool found = false;
    for (const mesh::geom::IdLoop& loop : mesh::geom::extractBoundaryLoops(surface, false)) {
        if (!loop.closed || loop.ids.size() < 3) {
            continue;
        }
        std::vector<core::Vec3> offsets;
        offsets.reserve(loop.ids.size());
        for (const mesh::geom::PointId id : loop.ids) {
            const double* p = surface->GetPoint(static_cast<vtkIdType>(id));
            offsets.push_back(core::Vec3{p[0], p[1], p[2]} - axis);
        }
        double winding = 0.0;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            winding += std::remainder(azimuthOf(offsets[(i + 1) % offsets.size()]) - azimuthOf(offsets[i]), 360.0);
        }
        // The signed steps add up to about 360 or -360 for a loop round the axis and about 0 for a
        // hole beside it.
        if (std::abs(winding) < 180.0) {
            continue;
        }
        found = true;
        // Every bin an edge passes over gets the higher of its two ends, so long border edges
        // leave no bin without its rim.
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const core::Vec3& a = offsets[i];
            const core::Vec3& b = offsets[(i + 1) % offsets.size()];
            const double height = std::max(core::dot(a, frame.up), core::dot(b, frame.up));
            const double from = azimuthOf(a);
            const double span = std::remainder(azimuthOf(b) - from, 360.0);
            // The extra step keeps samples less than a degree apart: a span of 2.5 gives 4 steps
            // of 0.625, so no bin is jumped over.
            const int steps = static_cast<int>(std::ceil(std::abs(span))) + 1;
            for (int s = 0; s <= steps; ++s) {
                double& bin = highest[static_cast<std::size_t>(binOf(from + span * s / steps))];
                bin = std::max(bin, height);
            }
        }
    }
    // Without a rim the vector stays empty, which is what empty() and the queries check.
    if (found) {
        rim.highest_ = std::move(highest);
    }
    return rim;
}

double OpenRimHeights::highestNear(double azimuthDeg, double spreadDeg) const
{
    return highestBetween(azimuthDeg, azimuthDeg, spreadDeg);
}

double OpenRimHeights::highestBetween(double fromDeg, double toDeg, double spreadDeg) const
{
    if (highest_.empty()) {
        return lowest();
    }
    const double start = fromDeg - std::max(spreadDeg, 0.0);
    // From 350 to 10 with a spread of 5, start is 345 and span 20 + 10 = 30, so the walk passes
    // through 0 and ends at 15. The cap stops it going round more than once.
    const double span = std::min(mesh::geom::wrapDegrees360(toDeg - fromDeg) + 2.0 * std::max(spreadDeg, 0.0), 360.0);
    double result = lowest();
    for (int k = 0; k <= static_cast<int>(std::ceil(span)); ++k) {
        // Limiting k to span puts the last sample exactly on the end when the span is not a whole
        // number.
        result = std::max(result, highest_[static_cast<std::size_t>(binOf(start + std::min(double(k), span)))]);
    }
    return result;
}

} // namespace fendral::geometry::trimlines
