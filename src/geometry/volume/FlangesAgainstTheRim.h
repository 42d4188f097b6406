#pragma once

// The flanges of a surface whose cell flags were not kept: a file format without cell arrays
// (STL, PLY, OBJ) stores the flange step's solids as pieces of their own beside the shell, and
// the volume step would take them for a scanner's crumbs and leave them out. Pure VTK;
// stateless, any thread; the input is only read.

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::geometry::volume {

// How near the open rim of the largest piece a closed piece comes, at three of its points at
// least, to be taken for a flange: the flange step's root lies 2 mm back from the rim, a little
// off the shell's surface.
inline constexpr double kFlangeRimReachMm = 3.0;

// The surface with the FlangePart cell array (mesh/FlangePart.h): 1 on the cells of every
// closed piece (no open and no non-manifold edge) other than the largest that comes within
// kFlangeRimReachMm of the largest piece's open rim, 0 elsewhere. Null when the surface is null,
// already holds the array, has one piece, or no piece lies so. Cost: a labelling pass and an
// edge count over the cells; a point search per point of the closed pieces.
vtkSmartPointer<vtkPolyData> withFlangesFoundAgainstTheRim(vtkPolyData* surface);

} // namespace fendral::geometry::volume
