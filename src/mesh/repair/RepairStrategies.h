#pragma once

#include "mesh/repair/RepairResult.h"

class vtkPolyData;

namespace fendral::mesh {

// Both strategies only read their input and return a new polydata; on failure (a mesh
// without cells, an extraction that leaves nothing) they return the key alone and the
// input is as it was.

// Strategy "A": the largest connected component alone, cleaned.
RepairResult keepLargestComponent(vtkPolyData* polyData);

// Strategy "B": every shell except those enclosed by the largest one (inner walls of a
// double-walled scan); stray fragments outside it stay, whatever their size. A mesh of
// one shell comes back as an unchanged copy. Linear in the mesh size (one labelling of the
// shells for the analysis, one for the extraction of all kept shells).
RepairResult dropEnclosedShells(vtkPolyData* polyData);

} // namespace fendral::mesh
