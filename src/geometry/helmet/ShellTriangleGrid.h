#pragma once

// The first crossing of a line segment with a triangle mesh and the closest surface point
// within a radius, answered by a uniform grid of triangle ids. A query touches only the bins
// along the segment or around the point and nothing of the size of the whole mesh, so a
// million queries over a million triangles stay cheap. Build once; the queries change
// nothing, so any number of threads may ask at once (a triangle in several bins of one query
// is tested once per bin, which cannot change the answer).

#include <vtkType.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet::validation {

class ShellTriangleGrid {
public:
    // The triangles are the three-point cells of the mesh, in cell order; other cells are
    // never hit. The mesh must outlive the grid and stay unchanged.
    explicit ShellTriangleGrid(vtkPolyData* mesh);

    struct Hit {
        double t = 0.0; // 0 at the segment's start, 1 at its end
        std::array<double, 3> point{0.0, 0.0, 0.0};
        vtkIdType cell = -1;
    };

    // The crossing nearest to `from` on the segment to `to`; false when there is none.
    bool firstHit(const double from[3], const double to[3], Hit& hit) const;

    struct Closest {
        std::array<double, 3> point{0.0, 0.0, 0.0};
        double distance2 = 0.0;
        vtkIdType cell = -1;
    };

    // The surface point nearest to p among those within radius of it; false when there is none.
    bool closestWithin(const double p[3], double radius, Closest& closest) const;

private:
    bool hitTriangle(std::int64_t triangle, const double from[3], const double direction[3], double& t) const;

    std::vector<double> corners_; // nine coordinates per triangle
    std::vector<vtkIdType> cellIds_; // cell id of each triangle
    std::array<double, 3> origin_{0.0, 0.0, 0.0};
    std::array<int, 3> dims_{0, 0, 0};
    double binSize_ = 1.0;
    std::vector<std::int64_t> binStart_; // CSR offsets, one more than the bin count
    std::vector<std::int32_t> binTriangles_;
};

} // namespace fendral::tools::helmet::validation
