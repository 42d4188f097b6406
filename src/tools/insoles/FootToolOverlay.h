#pragma once

#include "core/geometry/Vec3.h"
#include "tools/insoles/FootToolDeps.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <optional>

class vtkActor;
class vtkPolyData;

namespace fendral::tools::insoles {

// Marker colours of the three foot points: first metatarsal head, fifth metatarsal head, heel.
extern const double kFootPointColours[3][3];

// 0.02 of the mesh's bounds diagonal, or 4 mm without a mesh or for a degenerate one.
double footMarkerDiameter(vtkPolyData* mesh);
// A 24 by 24 sphere, not pickable.
vtkSmartPointer<vtkActor> footMarkerActor(const core::Vec3& centre, double diameter, const double colour[3]);
// An actor over this polydata (kept as it is), not pickable.
vtkSmartPointer<vtkActor> footOverlayActor(vtkPolyData* poly, const double colour[3], double opacity);

// The mean of every stride-th point; none for a mesh without points.
std::optional<core::Vec3> footMeshCentroid(vtkPolyData* mesh, vtkIdType stride);

vtkRenderer* footRenderer(const FootToolDeps& deps);
void renderFootView(const FootToolDeps& deps);
vtkPolyData* footWorkingPolyData(const FootToolDeps& deps);

} // namespace fendral::tools::insoles
