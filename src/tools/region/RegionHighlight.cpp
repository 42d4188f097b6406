/*
 * Shows a set of mesh cells as a coloured overlay actor and keeps the caller's actor list in step
 * with the renderer. Replacing removes the old actors, builds a new one from the extracted cells
 * and adds it to both. The caller owns the list, which is the only record of what has to be
 * removed later.
 */
#include "tools/region/RegionHighlight.h"

#include "geometry/region/RegionCellSurface.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace fendral::tools {

namespace region = geometry::region;

vtkSmartPointer<vtkActor> makeRegionHighlight(vtkPolyData* mesh, const std::vector<vtkIdType>& cells, double opacity)
{
    if (!mesh || cells.empty()) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> surface = region::extractCellSurface(mesh, cells);
    if (!surface) {
        return nullptr;
    }
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(surface);
    // Scalars carried by the extracted surface would otherwise colour it instead of the blue set
    // below.
    mapper->ScalarVisibilityOff();
    // The cells lie exactly on the surface: draw them in front of it instead of mixed with it.
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(0.0, -66000.0);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.23, 0.51, 0.96);
    actor->GetProperty()->SetOpacity(opacity);
    actor->SetPickable(false);
    return actor;
}

void removeRegionHighlight(std::vector<vtkSmartPointer<vtkActor>>& actors, vtkRenderer* renderer)
{
    // Pass the renderer the actors were added to: the list is emptied even when the renderer is
    // null.
    for (const vtkSmartPointer<vtkActor>& actor : actors) {
        if (renderer) {
            renderer->RemoveActor(actor);
        }
    }
    actors.clear();
}

void replaceRegionHighlight(std::vector<vtkSmartPointer<vtkActor>>& actors, vtkRenderer* renderer, vtkPolyData* mesh,
                            const std::vector<vtkIdType>& cells, double opacity)
{
    // The old highlight goes before the new one is built, so empty cells or a null mesh simply
    // clear it.
    removeRegionHighlight(actors, renderer);
    vtkSmartPointer<vtkActor> actor = makeRegionHighlight(mesh, cells, opacity);
    if (!actor) {
        return;
    }
    if (renderer) {
        renderer->AddActor(actor);
    }
    actors.push_back(actor);
}

} // namespace fendral::tools
