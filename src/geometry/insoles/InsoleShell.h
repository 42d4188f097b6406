#pragma once

#include "mesh/commands/IInsolesShellCreatorService.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkPolyData;

namespace fendral::geometry::insoles {

// The passes the shell handler asks for: a flat base, points merged within 1e-6 mm, one
// linear subdivision.
mesh::InsolesShellParameters insoleShellParameters();

// Closes the cropped top of an insole into a solid: a wall from the top's outline (its open loop
// round the largest area seen from above) straight down to the lowest z of the top (z = zBase in
// the mesh's own coordinates; 1 mm below it when an edge of the top, its closed holes included,
// lies flat at that height) and a flat base inside the outline. The top's other loops (a scan's
// small holes, pinch vertices where two touch) get no wall: mergeInsoleSolid closes them in the
// top. The result holds the walls and the base only; the top stays where it is. Null when the top
// is null, empty or has no open loop of at least four points (a watertight top). The top is not
// modified. Cost: one clean pass over the top, the filling of its holes, plus the outline.
// Stateless; any thread.
class InsoleShellService : public mesh::IInsolesShellCreatorService {
public:
    vtkSmartPointer<vtkPolyData> createShell(vtkPolyData* top, const mesh::InsolesShellParameters& parameters) override;
};

// The top, its holes but the outline closed (as the shell's base height assumed), subdivided as
// the shell was, and the shell merged into one closed solid, for export.
// Null when either is missing or empty.
vtkSmartPointer<vtkPolyData> mergeInsoleSolid(vtkPolyData* top, vtkPolyData* shell, int subdivisionLevels);

// Building blocks, exposed for tests.
vtkSmartPointer<vtkPolyData> cleanShellInput(vtkPolyData* top, double tolerance);
// Open loops of the cleaned top as closed polylines (the first point repeated at the end
// unless already within `closingGap`); loops of fewer than four points are dropped.
std::vector<vtkSmartPointer<vtkPolyData>> extractBoundaryPolylines(vtkPolyData* clean, double tolerance);
vtkSmartPointer<vtkPolyData> buildWallStrip(vtkPolyData* polyline, double zBase);
vtkSmartPointer<vtkPolyData> buildBaseLoop(vtkPolyData* polyline, double zBase);

} // namespace fendral::geometry::insoles
