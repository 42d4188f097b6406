#pragma once

// Shells and brute-force checks for the ventilation-hole layout tests: a smooth helmet dome,
// a scan-like helmet (noise, small holes with pinch vertices, slivers, a second shell), cap
// regions, and exact answers (edge distances, spacing) computed without the layout's grids.

#include "ScanCorpus.h"
#include "core/geometry/Vec3.h"
#include "tools/shellfeatures/holes/HoleLayout.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fendral::test {

// An open helmet dome of radius 90 mm, rim at z = 0; about 28,500 triangles of about 2.4 mm.
inline vtkSmartPointer<vtkPolyData> holeTestDome()
{
    return tools::shellfeatures::triangulateWithNormals(corpus::openDome(90.0, 60, 240));
}

// A scan of a helmet: the dome with scanner noise, 25 small holes (two pinched pairs), slivers
// and needles, and a second, separate shell (a small sphere beside it, like a loose part).
inline vtkSmartPointer<vtkPolyData> holeTestScanHelmet()
{
    auto dome = corpus::openDome(95.0, 64, 256);
    corpus::addScanNoise(dome, 0.3, 0.25, 21u);
    auto punched = corpus::punchHoles(dome, {25, 2, 2}, 5u);
    auto slivered = corpus::withSliversAndNeedles(punched.mesh, 60, 9u);
    auto part = corpus::sphere(20.0, 20, 40);
    for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
        double p[3];
        part->GetPoint(i, p);
        part->GetPoints()->SetPoint(i, p[0] + 160.0, p[1], p[2] + 20.0);
    }
    return tools::shellfeatures::triangulateWithNormals(corpus::twoShells(slivered, part));
}

inline core::Vec3 holeCentre(const tools::PatternPoint& hole)
{
    return {hole.position[0], hole.position[1], hole.position[2]};
}

// The boundary edges of a triangle mesh (edges used by one triangle), as segments.
inline std::vector<std::pair<core::Vec3, core::Vec3>> openEdgeSegments(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, count, ids);
        for (vtkIdType i = 0; i < count; ++i) {
            const vtkIdType a = ids[i];
            const vtkIdType b = ids[(i + 1) % count];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::vector<std::pair<core::Vec3, core::Vec3>> segments;
    for (const auto& [edge, count] : uses) {
        if (count == 1) {
            double a[3];
            double b[3];
            mesh->GetPoint(edge.first, a);
            mesh->GetPoint(edge.second, b);
            segments.push_back({{a[0], a[1], a[2]}, {b[0], b[1], b[2]}});
        }
    }
    return segments;
}

inline double distanceToSegments(const core::Vec3& p, const std::vector<std::pair<core::Vec3, core::Vec3>>& segments)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : segments) {
        const core::Vec3 ab = b - a;
        const double length2 = core::dot(ab, ab);
        const double t = length2 > 0.0 ? std::clamp(core::dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, core::distance(p, a + t * ab));
    }
    return nearest;
}

inline double distanceToPoints(const core::Vec3& p, const std::vector<core::Vec3>& points)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (const core::Vec3& q : points) {
        nearest = std::min(nearest, core::distance(p, q));
    }
    return nearest;
}

// The first pair of holes whose rims come closer than gap, as a message; empty when none.
inline std::string bridgeViolation(const std::vector<tools::PatternPoint>& holes, double gap)
{
    for (std::size_t i = 0; i < holes.size(); ++i) {
        for (std::size_t j = i + 1; j < holes.size(); ++j) {
            const double distance = core::distance(holeCentre(holes[i]), holeCentre(holes[j]));
            if (distance < holes[i].radius + holes[j].radius + gap - 1e-9) {
                return "holes " + std::to_string(i) + " and " + std::to_string(j) + " are " + std::to_string(distance) +
                       " mm apart with radii " + std::to_string(holes[i].radius) + " and " +
                       std::to_string(holes[j].radius);
            }
        }
    }
    return {};
}

// Cells whose centroid lies within the given angle of a direction seen from the origin.
inline std::unordered_set<vtkIdType> capCells(vtkPolyData* mesh, const core::Vec3& direction, double angleDeg)
{
    const core::Vec3 axis = core::normalized(direction);
    const double cosine = std::cos(angleDeg * 3.14159265358979323846 / 180.0);
    std::unordered_set<vtkIdType> cells;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        const auto centroid = tools::shellfeatures::cellCentroid(mesh, c);
        if (centroid && core::dot(core::normalized(*centroid), axis) >= cosine) {
            cells.insert(c);
        }
    }
    return cells;
}

// Centroids of the cells outside a set: the obstacles a region layout must keep clear of.
inline std::vector<core::Vec3> centroidsOutside(vtkPolyData* mesh, const std::unordered_set<vtkIdType>& cells)
{
    std::vector<core::Vec3> centroids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        if (cells.count(c) == 0) {
            centroids.push_back(*tools::shellfeatures::cellCentroid(mesh, c));
        }
    }
    return centroids;
}

inline bool sameHoles(const std::vector<tools::PatternPoint>& a, const std::vector<tools::PatternPoint>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            if (a[i].position[k] != b[i].position[k] || a[i].normal[k] != b[i].normal[k]) {
                return false;
            }
        }
        if (a[i].radius != b[i].radius) {
            return false;
        }
    }
    return true;
}

} // namespace fendral::test
