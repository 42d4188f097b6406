#include "tools/WorkingMeshExchange.h"

#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/DeepCopyPolyData.h"
#include "tools/MeshEditEvents.h"

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral {

namespace tools {

Mesh* findWorkingMesh(IMeshModule* meshModule)
{
    MeshHandler* handler = meshModule ? meshModule->meshHandler() : nullptr;
    return handler ? handler->getMesh("default") : nullptr;
}

void installWorkingSurface(Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, fendral::ISceneView* sceneView,
                           EventBus* bus)
{
    mesh.setPolyData(std::move(surface));
    mesh.mapper->Modified();
    if (bus) {
        bus->publish(DefaultMeshSurfaceReplacedEvent{});
    }
    if (sceneView) {
        sceneView->render();
    }
}

void restoreWorkingSurface(Mesh& mesh, vtkPolyData* snapshot, fendral::ISceneView* sceneView, EventBus* bus)
{
    installWorkingSurface(mesh, geom::deepCopyPolyData(snapshot), sceneView, bus);
}

} // namespace tools

} // namespace fendral
