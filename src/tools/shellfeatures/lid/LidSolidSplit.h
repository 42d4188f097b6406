#pragma once

// The lid's split of a helmet that is already a closed solid: the seam becomes a gap of the cut
// width between two parallel planes, and each side is closed again with flat faces where the
// wall was cut, so front and back come out as closed, outward-wound solids of their own.
//
// Pure VTK on the calling thread; the input is only read. Cost: two plane clips of the solid
// (linear in its size) and a normals pass over each side.

#include "tools/shellfeatures/lid/LidEvents.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// The solid less the slab within gapMm / 2 of the plane through origin with the given normal,
// as triangles: the part on the normal's side and the part behind it, each closed and wound
// outwards. Crumbs the cut shaves off a surface lying almost along the plane are dropped: a
// piece touching the cut, reaching less than gapMm beyond it and holding under 1 % of its
// side's largest piece. Null when the solid is null or empty, the normal is zero, the gap is not positive,
// or the slab does not part the solid (one side holds nothing).
vtkSmartPointer<vtkPolyData> splitSolidAcrossPlane(vtkPolyData* solid, const LidPoint& origin, const LidPoint& normal,
                                                   double gapMm);

} // namespace fendral::tools::shellfeatures
