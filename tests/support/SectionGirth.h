#pragma once

// The tests' own tape: where the plane z = height crosses a surface's triangles, and the
// perimeter of the convex hull of those crossing points, as a tape laid round a limb reads
// it. Written apart from the program's code, so a test of a girth checks the result with a
// reader of its own.

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace fendral::test {

// Where the plane crosses the triangles' edges, each edge once (its two triangles give one
// point, computed from its lower point id).
inline std::vector<std::array<double, 2>> sectionCrossings(vtkPolyData* surface, double height)
{
    std::vector<std::array<double, 2>> crossings;
    vtkNew<vtkIdList> ids;
    vtkCellArray* polys = surface->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            vtkIdType from = ids->GetId(k);
            vtkIdType to = ids->GetId((k + 1) % ids->GetNumberOfIds());
            if (to < from)
                std::swap(from, to);
            double a[3];
            double b[3];
            surface->GetPoint(from, a);
            surface->GetPoint(to, b);
            if ((a[2] < height) != (b[2] < height)) {
                const double t = (height - a[2]) / (b[2] - a[2]);
                crossings.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
            }
        }
    }
    std::sort(crossings.begin(), crossings.end());
    crossings.erase(std::unique(crossings.begin(), crossings.end()), crossings.end());
    return crossings;
}

// The perimeter of the points' convex hull (lower and upper chains over the points sorted by
// x), 0 for fewer than three points.
inline double hullPerimeter(std::vector<std::array<double, 2>> points)
{
    std::sort(points.begin(), points.end());
    if (points.size() < 3)
        return 0.0;
    const auto turnsLeft = [](const std::array<double, 2>& o, const std::array<double, 2>& a,
                              const std::array<double, 2>& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]) > 0.0;
    };
    std::vector<std::array<double, 2>> chain;
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t base = chain.size();
        for (std::size_t n = 0; n < points.size(); ++n) {
            const std::array<double, 2>& p = pass == 0 ? points[n] : points[points.size() - 1 - n];
            while (chain.size() >= base + 2 && !turnsLeft(chain[chain.size() - 2], chain.back(), p))
                chain.pop_back();
            chain.push_back(p);
        }
        chain.pop_back(); // the other chain starts there
    }
    double perimeter = 0.0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::array<double, 2>& p = chain[i];
        const std::array<double, 2>& q = chain[(i + 1) % chain.size()];
        perimeter += std::hypot(q[0] - p[0], q[1] - p[1]);
    }
    return perimeter;
}

// The girth of a limb at that height as a tape reads it (one limb in the plane).
inline double sectionGirth(vtkPolyData* surface, double height)
{
    return hullPerimeter(sectionCrossings(surface, height));
}

} // namespace fendral::test
