#pragma once

// Cutting the lid's seam through the shell: each seam piece becomes a dense chain of small
// round openings along the line (neighbours overlap, so together they make one slot of the cut
// width) handed to the pattern cut. Pure functions: the input mesh is never changed; any
// thread. Cost per piece: one cell locator, a closest-point query per opening (one every
// 0.6 cut radii) and the pattern cut's refinement near the openings.

#include "tools/cutting/PatternCuttingService.h"
#include "tools/shellfeatures/lid/LidEvents.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// The openings along a piece: its first point as it is, then samples at most 0.6 cut radii
// apart along every segment, each moved to its closest surface point; all with the outward
// normal there and no radius of their own. The cut radius is half the cut width, at least
// 0.25 mm. Empty for a null mesh or fewer than 2 points.
std::vector<PatternPoint> seamCutOpenings(vtkPolyData* mesh, const LidPolyline& piece, double cutWidthMm);

// The mesh with the piece cut through it; null when the mesh is null, the piece has fewer
// than 2 points, cancel is set, or the pattern cut gave nothing. progress (may be empty)
// receives the pattern cut's own percentages.
vtkSmartPointer<vtkPolyData> cutSeamLine(const vtkSmartPointer<vtkPolyData>& mesh, const LidPolyline& piece,
                                         double cutWidthMm, const std::function<void(int)>& progress,
                                         const std::atomic<bool>* cancel);

// Every piece cut in turn, each on the result of the one before; a piece that cannot be cut
// leaves the mesh as it was. progress gets 10 first, then 10 + 80 (i + 1) / n after piece i
// (pieces of fewer than 2 points are skipped without it), with the pattern cut's percentages
// in between. cancel is checked before each piece. Null when no piece was cut.
vtkSmartPointer<vtkPolyData> cutSeamPieces(const vtkSmartPointer<vtkPolyData>& mesh,
                                           const std::vector<LidPolyline>& pieces, double cutWidthMm,
                                           const std::function<void(int)>& progress, const std::atomic<bool>* cancel);

} // namespace fendral::tools::shellfeatures
