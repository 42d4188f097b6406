/*
 * Swaps the working mesh between two kept surfaces, one from before a smoothing and one from after
 * it. Both directions go through the same install routine and differ only in the snapshot handed
 * to it, so the mesh, its mapper, the bus listeners and the view are brought up to date in one
 * fixed order.
 */
#include "tools/helmet/HelmetSmoothCommand.h"

#include "core/events/EventBus.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "tools/MeshEditEvents.h"

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral::tools {

HelmetSmoothCommand::HelmetSmoothCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                                         vtkSmartPointer<vtkPolyData> beforePolyData,
                                         vtkSmartPointer<vtkPolyData> afterPolyData, core::EventBus* bus)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bus_(bus)
    , beforePolyData_(std::move(beforePolyData))
    , afterPolyData_(std::move(afterPolyData))
{ }

HelmetSmoothCommand::~HelmetSmoothCommand() = default;

void HelmetSmoothCommand::execute()
{
    install(afterPolyData_);
}

void HelmetSmoothCommand::undo()
{
    install(beforePolyData_);
}

void HelmetSmoothCommand::redo()
{
    install(afterPolyData_);
}

void HelmetSmoothCommand::install(vtkPolyData* surface)
{
    if (!surface || !meshModule_ || !sceneView_) {
        return;
    }
    // Looked up afresh at each install, so the command never holds a mesh that was replaced
    // between two steps of the history.
    mesh::Mesh* mesh = mesh::workingMesh(meshModule_);
    if (!mesh) {
        return;
    }
    mesh->setPolyData(mesh::deepCopyPolyData(surface));
    if (mesh->mapper) {
        mesh->mapper->Modified();
    }
    // Sent only after the new surface is in place, so whoever reacts by reading the working mesh
    // no longer finds the old one.
    if (bus_) {
        bus_->publish(DefaultMeshSurfaceReplacedEvent{});
    }
    sceneView_->render();
}

std::size_t HelmetSmoothCommand::historyBytes() const
{
    return mesh::keptBytes({beforePolyData_.Get(), afterPolyData_.Get()});
}

} // namespace fendral::tools
