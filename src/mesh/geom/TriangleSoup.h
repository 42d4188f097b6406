#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// The points and triangles of a surface, free of VTK: corner indices into `points`.
struct TriangleSoup {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<std::size_t, 3>> triangles;

    bool empty() const { return triangles.empty() || points.empty(); }
};

// Every point of the mesh and its polygons fanned into triangles; other cells and polygons
// with a corner out of range are left out. Empty for null or a mesh without points. Reads
// the mesh only; O(points + corners).
TriangleSoup triangleSoupOf(vtkPolyData* mesh);

// The lowest and highest z of the soup's points; (+inf, -inf) without points. O(points).
std::pair<double, double> heightRange(const TriangleSoup& soup);

} // namespace fendral::mesh
