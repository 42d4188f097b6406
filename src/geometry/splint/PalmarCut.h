#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::splint {

// The palmar cut itself: from the splint shell, the palm direction and the depth (mesh
// units), the palm-side shell that remains. Free functions, any thread, on inputs no other
// thread writes; never change their inputs; failures give null, never an exception.

// The cut shell, or null. A keep field (one value in [0, 1] per point) decides first, then an
// offset field (one value in [-1, 1] per point), else the plain distance D; a field counts
// only with one value per point. With a field, small fragments are dropped afterwards.
// The result carries no "PalmarDist" or "RegionId" arrays and no active point scalars.
vtkSmartPointer<vtkPolyData> cutPalmarShell(vtkPolyData* mesh, const std::array<double, 3>& palmDirection,
                                            double maxAngleDeg, double depth, const std::vector<double>& keepField,
                                            const std::vector<double>& offsetField);

// Clips the mesh where clipScalars < depth and keeps the pieces that reach the palm region
// (the largest piece when none does); null for a scalar count mismatch or an empty clip.
vtkSmartPointer<vtkPolyData> clipPalmarShell(vtkPolyData* mesh, const std::vector<double>& clipScalars, double depth,
                                             vtkPolyData* palmRegion);

// The shell without its pieces of fewer cells than 1 % (rounded down) of the largest piece;
// the input itself when there is nothing to drop.
vtkSmartPointer<vtkPolyData> dropSmallFragments(vtkPolyData* shell);

} // namespace fendral::geometry::splint
