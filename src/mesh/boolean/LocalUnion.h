#pragma once

#include "mesh/boolean/MeshBooleans.h"

#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// The closed solid united with each closed tool in order, each union done on the solid's
// triangles near that tool only: the triangles whose boxes meet the tool's box (widened by
// 1 mm) are cut out, corefined with the tool over the exact kernel, the pieces of each
// outside the other kept, and the result stitched back by the exact positions of the cut's
// border. Triangles away from every tool keep their corners and their order.
//
// Preconditions: the solid is closed, consistently wound and outward (positive volume),
// triangles only, and neither the solid nor a tool crosses itself (as for
// booleanMeshesCgal). Refuses, inputs unchanged, where the local union is not sound: a solid
// that is not closed or faces inward, a tool that is not closed, a tool that touches the
// solid along a face (coplanar contact), or a stitched patch whose border is not the cut's;
// the caller may then unite on the whole solid (booleanMeshesCgal). Corners of the cuts stay
// exact from one tool to the next and are rounded to the nearest doubles in the result only, so
// the result is the surface the union on the whole solid gives; it has double points and no
// point or cell data.
// Cost: a pass over the solid's triangles and one point-in-solid test per piece of each
// tool, plus exact work on the cut-out patches only. Runs on the caller's thread.
BooleanResult uniteLocally(vtkPolyData* solid, const std::vector<vtkPolyData*>& tools);

} // namespace fendral::mesh
