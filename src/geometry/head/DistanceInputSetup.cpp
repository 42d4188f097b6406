/*
 * Sets the input of a VTK implicit distance inside a one-thread scope; the second variant also
 * evaluates once before that scope ends.
 */
#include "geometry/head/DistanceInputSetup.h"

#include "mesh/geom/OneThreadScope.h"

#include <vtkImplicitPolyDataDistance.h>
#include <vtkPolyData.h>

namespace fendral::geometry::head {

void setDistanceInputSingleThreaded(vtkImplicitPolyDataDistance* distance, vtkPolyData* mesh)
{
    if (!distance || !mesh) {
        return;
    }
    // Cells are built here, before the scope is entered, so they already exist when SetInput runs.
    if (mesh->NeedToBuildCells()) {
        mesh->BuildCells();
    }
    mesh::geom::runInOneThreadScope([&]() { distance->SetInput(mesh); });
}

void setDistanceInputInSingleThreadScope(vtkImplicitPolyDataDistance* evaluator, vtkPolyData* surface)
{
    if (!evaluator || !surface) {
        return;
    }
    mesh::geom::runInOneThreadScope([&]() {
        evaluator->SetInput(surface);
        double origin[3] = {0.0, 0.0, 0.0};
        evaluator->EvaluateFunction(origin);
    });
}

} // namespace fendral::geometry::head
