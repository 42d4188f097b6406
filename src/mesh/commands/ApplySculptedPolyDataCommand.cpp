#include "mesh/commands/ApplySculptedPolyDataCommand.h"

#include "core/events/EventBus.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/LastSculptState.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral::mesh {

ApplySculptedPolyDataCommand::ApplySculptedPolyDataCommand(IMeshModule* module, fendral::mesh::ISceneView* scene,
                                                           vtkSmartPointer<vtkPolyData> sculptedSurface,
                                                           LastSculptState* sculptState, core::EventBus* bus)
    : module_(module)
    , scene_(scene)
    , sculptState_(sculptState)
    , bus_(bus)
    , sculptedSurface_(std::move(sculptedSurface))
{ }

void ApplySculptedPolyDataCommand::execute()
{
    Mesh* mesh = workingMesh(module_);
    if (!scene_ || !sculptedSurface_ || !mesh || !mesh->polyData) {
        return;
    }
    surfaceBefore_ = copyWorkingSurface();
    if (mesh->actor) {
        scene_->removeProp(mesh->actor);
    }
    setWorkingSurface(sculptedSurface_);
    if (mesh->actor) {
        scene_->addProp(mesh->actor);
    }
    announceSurfaceChange();
    scene_->render();
}

void ApplySculptedPolyDataCommand::undo()
{
    if (!surfaceBefore_ || !module_ || !scene_) {
        return;
    }
    surfaceAfter_ = copyWorkingSurface();
    setWorkingSurface(surfaceBefore_);
    announceSurfaceChange();
    if (sculptState_ && sculptState_->reapplying) {
        return;
    }
    forgetLastSculpt();
    scene_->render();
}

void ApplySculptedPolyDataCommand::redo()
{
    if (!surfaceAfter_ || !module_ || !scene_) {
        return;
    }
    setWorkingSurface(surfaceAfter_);
    announceSurfaceChange();
    forgetLastSculpt();
    scene_->render();
}

vtkSmartPointer<vtkPolyData> ApplySculptedPolyDataCommand::copyWorkingSurface() const
{
    const Mesh* mesh = workingMesh(module_);
    return mesh && mesh->polyData ? deepCopyPolyData(mesh->polyData) : nullptr;
}

void ApplySculptedPolyDataCommand::setWorkingSurface(vtkPolyData* surface)
{
    Mesh* mesh = workingMesh(module_);
    if (!mesh || !mesh->polyData || !surface) {
        return;
    }
    restorePolyData(mesh->polyData, surface);
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Update();
    }
}

void ApplySculptedPolyDataCommand::forgetLastSculpt()
{
    if (sculptState_) {
        sculptState_->lastSculptApplied = false;
        sculptState_->lastSculptSetting = -1;
    }
}

void ApplySculptedPolyDataCommand::announceSurfaceChange()
{
    if (bus_) {
        bus_->publish(SculptSetTargetMeshEvent{});
        bus_->publish(InsolesShellRefreshRequestedEvent{});
    }
}

} // namespace fendral::mesh
