#pragma once

// The first crossing of a line segment with a triangle mesh, answered by a uniform grid of
// triangle ids. A query touches only the bins along the segment and nothing of the size of
// the whole mesh, so a million rays over a million triangles stay cheap. Build once, query
// from one thread.

#include <vtkType.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet::validation {

class ShellRayGrid {
public:
    // The triangles are the three-point cells of the mesh, in cell order; other cells are
    // never hit. The mesh must outlive the grid and stay unchanged.
    explicit ShellRayGrid(vtkPolyData* mesh);

    struct Hit {
        double t = 0.0; // 0 at the segment's start, 1 at its end
        std::array<double, 3> point{0.0, 0.0, 0.0};
        vtkIdType cell = -1;
    };

    // The crossing nearest to `from` on the segment to `to`; false when there is none.
    bool firstHit(const double from[3], const double to[3], Hit& hit);

private:
    bool hitTriangle(std::int64_t triangle, const double from[3], const double direction[3], double& t) const;

    std::vector<double> corners_; // nine coordinates per triangle
    std::vector<vtkIdType> cellIds_; // cell id of each triangle
    std::array<double, 3> origin_{0.0, 0.0, 0.0};
    std::array<int, 3> dims_{0, 0, 0};
    double binSize_ = 1.0;
    std::vector<std::int64_t> binStart_; // CSR offsets, one more than the bin count
    std::vector<std::int32_t> binTriangles_;
    std::vector<std::uint32_t> visitStamp_;
    std::uint32_t query_ = 0;
};

} // namespace fendral::tools::helmet::validation
