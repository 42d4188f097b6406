#pragma once

// Holes the planar patches cannot close (a border that folds over itself in every plane, as
// scanner noise or a notched scan edge makes it) closed by the faired 3D fill, which needs no
// plane. Pure VTK over fillRimHole; the surface is only read; any thread.

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// The surface with each hole whose border loop (surface point ids in border order, either
// way round) is given closed by the faired fill over the triangles within 6 mm of it, each
// patch wound like the triangles along its border; holes the fill cannot close stay open.
// The surface's points keep their ids, new points follow them; point data is not carried.
// The surface itself when no hole could be closed or cancel (may be null) is set.
// Cost per hole: the triangles near it gathered in one pass over the surface, and the fill.
vtkSmartPointer<vtkPolyData> withFairedHolePatches(vtkPolyData* surface,
                                                   const std::vector<std::vector<vtkIdType>>& loops,
                                                   const std::atomic<bool>* cancel);

} // namespace fendral::mesh
