#pragma once

#include "tools/limb/flange/FlangeEdgeSelection.h"
#include "tools/limb/flange/FlangeProfile.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkPolyData;

namespace fendral::tools::flange::pipeline {

// The two thickened faces of a sheet: grid point minus and plus half the thickness along
// the side normal, row-major like the grid.
struct OffsetSides {
    int rows = 0;
    int cols = 0;
    std::vector<Vec3> backSide;
    std::vector<Vec3> frontSide;
};

// The radiused tip: row 0 on the back face's tip, the last row on the front face's tip.
struct TipCap {
    int rows = 0;
    int cols = 0;
    std::vector<Vec3> points;
};

// One run's flange: a grid of rows (base 0 to tip) by columns (one per run point).
struct RunGeometry {
    // 0 when the build failed.
    int rows = 0;
    int cols = 0;
    // The run is a whole loop: the last column joins the first.
    bool closed = false;
    std::vector<Vec3> grid;
    std::vector<Vec3> gridNormals;
    std::vector<Vec3> tipDirections;
    // Per column at the base: the shell's outer normal and the direction along the shell
    // away from its rim (into the shell).
    std::vector<Vec3> baseOutward;
    std::vector<Vec3> baseInward;
    // Run parameter t of each column, 0 to 1.
    std::vector<double> columnParams;
    OffsetSides sides;
    TipCap cap;
    // The sheet (preview) or the solid (full build); null when the build failed.
    vtkSmartPointer<vtkPolyData> surface;

    const Vec3& at(int row, int col) const { return grid[static_cast<std::size_t>(row * cols + col)]; }
};

// Builds a run's flange. Pure functions of their inputs, safe on any thread; the cost grows
// with rows x run points (plus a spline fit with a few thousand samples).
class FlangePipeline {
public:
    // The mid-surface sheet: a spline through the run, a frame per column, the profile swept
    // outwards. Empty (rows = cols = 0, no surface) for fewer than 3 points or a normal count
    // that differs from the point count.
    static RunGeometry buildPreview(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                                    const workspace::FlangeProfileConfig& config, const FlangeProfileFields& fields,
                                    bool closed);
    // The sheet thickened into two faces closed at the tip by a radiused cap and, at the
    // base, by a root that reaches back into the shell's wall (see assembleFlangeSolid): a
    // closed solid. Its surface is the sheet when thickening fails.
    static RunGeometry buildFull(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                                 const workspace::FlangeProfileConfig& config, const FlangeProfileFields& fields,
                                 bool closed);
};

} // namespace fendral::tools::flange::pipeline
