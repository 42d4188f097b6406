#pragma once

#include "tools/limb/flange/FlangePipeline.h"

#include <utility>
#include <vector>

// Thickening a run's sheet into the solid flange, the junction sheets between runs and the
// merge into the shell. Pure functions; any thread. Costs grow with the grid sizes, the
// merge with the shell's size (one point-merging clean and one normal computation).

namespace fendral::tools::flange {

namespace pipeline {

std::vector<Vec3> orientedGridNormals(const RunGeometry& geometry, bool useReference);
void boxSmoothNormals(std::vector<Vec3>& normals, int rows, int cols, int passes);
OffsetSides buildOffsetSides(const RunGeometry& geometry, double thickness, const TaperedSetting& thicknessSetting,
                             int smoothingPasses, bool useReferenceNormals);
// Per column: centre on the sheet's tip, a and b on the back and front tips, outward the
// tip direction. Empty unless there are 2 columns or more and every input has one per column.
TipCap buildTipCap(const std::vector<Vec3>& centres, const std::vector<Vec3>& backTips,
                   const std::vector<Vec3>& frontTips, const std::vector<Vec3>& outward,
                   const std::vector<double>& params, int capSegments, const TaperedSetting& thickness,
                   const TaperedSetting& chamfer);
// The back face, the front face and the cap, and at the base a root: both faces carried 2 mm
// back along the shell (the geometry's base frame) and lifted off its outer surface, closed
// across there; an open run's end columns are closed too unless it fades to a line. Once its
// coincident corners are merged (mergeFlangeIntoShell) the flange is a closed solid whose root
// crosses the shell's surface, ready to be united with the wall built on it. Without a base
// frame per column the base and the end columns stay open.
vtkSmartPointer<vtkPolyData> assembleFlangeSolid(const RunGeometry& geometry, const OffsetSides& sides,
                                                 const TipCap& cap);
// The sheet joining the last column of a to the first column of b; null unless both grids
// have at least 2 rows and 2 columns and the same number of rows.
vtkSmartPointer<vtkPolyData> buildJunctionStrip(const RunGeometry& a, const RunGeometry& b);

} // namespace pipeline

// The neighbouring pairs (indices into runs) that get a junction sheet: inner pairs in
// order, then the closing pair (last, first) when it qualifies.
std::vector<std::pair<std::size_t, std::size_t>> junctionPairs(const std::vector<const RunExtraction*>& runs);

// The shell with every piece appended, points merged where they coincide, triangulated and
// with fresh point normals. Pieces take the shell's mean colour when the shell carries a
// 3-component "Colors" array, else no colour. The cells carry the flags of mesh::kFlangePartArray:
// 1 for the pieces, the shell's own flags where it has them, else 0. Never null.
vtkSmartPointer<vtkPolyData> mergeFlangeIntoShell(vtkPolyData* shell,
                                                  const std::vector<vtkSmartPointer<vtkPolyData>>& pieces);

} // namespace fendral::tools::flange
