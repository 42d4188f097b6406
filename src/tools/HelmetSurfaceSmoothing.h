#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

// An evenly meshed, strongly smoothed copy of a helmet or head surface: triangulation,
// isotropic remeshing toward 2 mm edges (3 cycles), a 60-pass windowed-sinc smoothing with
// fixed boundaries and consistent point normals.
//
// Returns null when the mesh is null, has fewer than 100 points, or a stage leaves no cells
// (a surface of only vertices or lines, for instance). The input is never changed. Costs
// about one remesh of the surface at 2 mm; meant for a worker thread, on a mesh no other
// thread writes meanwhile. Shares no state, so concurrent calls on different meshes are safe.
vtkSmartPointer<vtkPolyData> smoothHelmetSurface(vtkPolyData* mesh);
