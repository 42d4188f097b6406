/*
 * Finds the working mesh and swaps its surface, then tells listeners and redraws. Restoring goes
 * through the same install path with a copied surface, so an undo triggers the same event and
 * render as an edit.
 */
#include "tools/WorkingMeshExchange.h"

#include "core/events/EventBus.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/MeshEditEvents.h"

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral::tools {

mesh::Mesh* findWorkingMesh(mesh::IMeshModule* meshModule)
{
    mesh::MeshHandler* handler = meshModule ? meshModule->meshHandler() : nullptr;
    return handler ? handler->getMesh("default") : nullptr;
}

void installWorkingSurface(mesh::Mesh& mesh, vtkSmartPointer<vtkPolyData> surface, fendral::mesh::ISceneView* sceneView,
                           core::EventBus* bus)
{
    mesh.setPolyData(std::move(surface));
    mesh.mapper->Modified();
    // Published after the surface is set, so a listener that reads the mesh finds the new one.
    if (bus) {
        bus->publish(DefaultMeshSurfaceReplacedEvent{});
    }
    if (sceneView) {
        sceneView->render();
    }
}

void restoreWorkingSurface(mesh::Mesh& mesh, vtkPolyData* snapshot, fendral::mesh::ISceneView* sceneView,
                           core::EventBus* bus)
{
    installWorkingSurface(mesh, mesh::deepCopyPolyData(snapshot), sceneView, bus);
}

} // namespace fendral::tools
