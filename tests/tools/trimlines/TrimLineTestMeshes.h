/*
 * Offers two geometric checks for tests: the unsigned distance from a point to a surface, and
 * whether a 2D point lies inside a polygon.
 */
#pragma once

#include "core/geometry/Vec3.h"

#include <vtkGenericCell.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <array>
#include <cmath>
#include <vector>

namespace trimline_test {

constexpr double kPi = 3.14159265358979323846;

// Distance from p to the closest point of the surface.
inline double distanceToSurface(vtkPolyData* surface, const fendral::core::Vec3& p)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double dist2 = 0.0;
    locator->FindClosestPoint(p.data(), closest, cell, cellId, subId, dist2);
    return std::sqrt(dist2);
}

inline bool insidePolygon(const std::vector<std::array<double, 2>>& polygon, double x, double y)
{
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge counts too; an empty
    // polygon never enters the loop.
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto& a = polygon[i];
        const auto& b = polygon[j];
        // The height comparisons differ only for an edge that crosses y, so a horizontal edge
        // never reaches the division.
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) {
            inside = !inside;
        }
    }
    return inside;
}

} // namespace trimline_test
