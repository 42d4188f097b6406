#pragma once

#include <cstddef>
#include <initializer_list>

class vtkPolyData;

namespace fendral::mesh {

class Mesh;

// Bytes of the VTK data of the surfaces an undo entry keeps, each object counted once (null
// counts nothing): what the entry reports to the history's byte limit. Arrays two of them
// share are counted twice, so the figure errs on the high side.
std::size_t keptBytes(std::initializer_list<vtkPolyData*> surfaces);

// The mesh's polydata, or null for no mesh.
vtkPolyData* surfaceOf(const Mesh* mesh);

} // namespace fendral::mesh
