#pragma once

#include "core/Result.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

// An evenly meshed, strongly smoothed copy of a helmet or head surface: triangulation,
// isotropic remeshing toward 2 mm edges (3 cycles), a 60-pass windowed-sinc smoothing with
// fixed boundaries and consistent point normals.

namespace fendral::geometry::surface {

// Translation keys of the failures; a surface the remesher refuses fails with the
// remesher's key (IsotropicRemesher.h).
inline constexpr const char* kHelmetSmoothTooFewPointsKey = "sys_helmet_smooth_too_few_points";
inline constexpr const char* kHelmetSmoothNoFacesKey = "sys_helmet_smooth_no_faces";
inline constexpr const char* kHelmetSmoothResultEmptyKey = "sys_helmet_smooth_result_empty";

using HelmetSmoothResult = core::Result<vtkSmartPointer<vtkPolyData>>;

// The smoothed surface, a new polydata. Fails when the mesh is null or has fewer than 100 points, has no faces (a
// surface of only vertices or lines, for instance), the remesher refuses it or a stage leaves no cells. The input is
// never changed, on failure neither. Costs about one remesh of the surface at 2 mm; meant for a worker thread, on a
// mesh no other thread writes meanwhile. Shares no state, so concurrent calls on different meshes are safe.
HelmetSmoothResult smoothHelmetSurface(vtkPolyData* mesh);

} // namespace fendral::geometry::surface
