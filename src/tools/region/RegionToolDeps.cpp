#include "tools/region/RegionToolDeps.h"

#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshPickResult.h"
#include "mesh/SceneEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkRenderer.h>

namespace fendral::tools {

vtkRenderer* regionToolRenderer(const RegionToolDeps& deps)
{
    if (deps.renderer) {
        return deps.renderer();
    }
    viewport::RenderingHandler* rendering = deps.view ? deps.view->mainRenderingHandler() : nullptr;
    return rendering ? rendering->renderer() : nullptr;
}

mesh::ISceneView* regionToolScene(const RegionToolDeps& deps)
{
    if (deps.sceneView) {
        return deps.sceneView;
    }
    return deps.view ? deps.view->sceneView() : nullptr;
}

void renderRegionTool(const RegionToolDeps& deps)
{
    if (deps.eventBus) {
        deps.eventBus->publish(mesh::RenderRequestedEvent{});
    }
}

bool pickWorkingSurface(const RegionToolDeps& deps, double x, double y, vtkRenderer* renderer, core::Vec3& point)
{
    mesh::Mesh* working = findWorkingMesh(deps.meshModule);
    if (!working) {
        return false;
    }
    // Only the surface counts: a dragged marker lies in front of it under the pointer.
    const mesh::MeshPickResult pick = deps.meshModule->meshHandler()->pickPointOnMesh(working, x, y, renderer);
    if (!pick.hit) {
        return false;
    }
    point = {pick.position[0], pick.position[1], pick.position[2]};
    return true;
}

} // namespace fendral::tools
