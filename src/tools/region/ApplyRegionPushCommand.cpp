/*
 * Puts a surface onto the working mesh by copying it into the polydata already there, and wraps
 * that step in an undoable command. execute and undo differ only in which kept surface they pass
 * to showSurfaceOnWorkingMesh, which does all the checks before it touches the scene.
 */
#include "tools/region/ApplyRegionPushCommand.h"

#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral::tools {

void showSurfaceOnWorkingMesh(mesh::IMeshModule* meshModule, mesh::ISceneView* scene, core::EventBus* bus,
                              vtkPolyData* surface)
{
    if (!surface || !meshModule || !scene) {
        return;
    }
    mesh::Mesh* working = findWorkingMesh(meshModule);
    if (!working || !working->polyData) {
        return;
    }
    if (working->actor) {
        scene->removeProp(working->actor);
    }
    // Copying the contents leaves the kept surface apart from the mesh, so later edits to the mesh
    // cannot reach what undo or redo will show.
    working->polyData->DeepCopy(surface);
    working->polyData->Modified();
    if (working->mapper) {
        working->mapper->SetInputData(working->polyData);
        working->mapper->Update();
    }
    if (working->actor) {
        scene->addProp(working->actor);
    }
    if (bus) {
        bus->publish(DefaultMeshSurfaceReplacedEvent{});
    }
    scene->render();
}

ApplyRegionPushCommand::ApplyRegionPushCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene,
                                               core::EventBus* bus, vtkSmartPointer<vtkPolyData> before,
                                               std::shared_ptr<vtkSmartPointer<vtkPolyData>> after)
    : meshModule_(meshModule)
    , scene_(scene)
    , bus_(bus)
    , before_(std::move(before))
    , after_(std::move(after))
{ }

void ApplyRegionPushCommand::execute()
{
    // The surface is read through the shared holder on each execute and redo, so whatever the
    // holder contains at that moment is shown. A holder with a null surface changes nothing.
    if (after_) {
        showSurfaceOnWorkingMesh(meshModule_, scene_, bus_, *after_);
    }
}

void ApplyRegionPushCommand::undo()
{
    showSurfaceOnWorkingMesh(meshModule_, scene_, bus_, before_);
}

std::size_t ApplyRegionPushCommand::historyBytes() const
{
    return mesh::keptBytes({before_.Get(), after_ ? after_->Get() : nullptr});
}

} // namespace fendral::tools
