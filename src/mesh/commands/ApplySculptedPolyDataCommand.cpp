/*
 * Swaps a sculpted surface into the working mesh and back again, in one of two ways settled once
 * in execute. If the result can be described as point changes, pointChanges_ serves both undo and
 * redo; otherwise surfaceBefore_ is copied up front and surfaceAfter_ at undo. The flags applied_
 * and undone_ keep the calls in the order execute, undo, redo, undo. Each completed step announces
 * the change on the bus.
 */
#include "mesh/commands/ApplySculptedPolyDataCommand.h"

#include "core/events/EventBus.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/KeptBytes.h"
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
    // The comparison needs the mesh as it was, so it runs before anything is written. An empty
    // result selects whole-surface copies, and the old surface is copied here for the same reason.
    pointChanges_ = PointChanges::between(mesh->polyData, sculptedSurface_);
    if (!pointChanges_) {
        surfaceBefore_ = copyWorkingSurface();
    }
    if (mesh->actor) {
        scene_->removeProp(mesh->actor);
    }
    if (pointChanges_) {
        pointChanges_->restoreAfter(mesh->polyData);
        refeedMapper(*mesh);
    } else {
        setWorkingSurface(sculptedSurface_);
    }
    // Redo comes from what undo keeps; holding the result as well would keep a third surface.
    sculptedSurface_ = nullptr;
    applied_ = true;
    if (mesh->actor) {
        scene_->addProp(mesh->actor);
    }
    announceSurfaceChange();
    scene_->render();
}

void ApplySculptedPolyDataCommand::undo()
{
    // A second undo in a row, or one after an execute that applied nothing, stops here.
    if (!applied_ || undone_ || !module_ || !scene_) {
        return;
    }
    if (pointChanges_) {
        // A failed write leaves undone_ as it was, so the entry still counts as applied and
        // nothing is announced.
        if (!writeIntoWorkingMesh(module_, *pointChanges_, ChangeSide::before)) {
            return;
        }
    } else {
        // Redo's copy is read from the mesh now, because the next line overwrites the mesh in
        // place.
        surfaceAfter_ = copyWorkingSurface();
        setWorkingSurface(surfaceBefore_);
    }
    undone_ = true;
    announceSurfaceChange();
    // While the controller reapplies, its record of the last sculpt has to survive; the drawing is
    // left out too, though the change has been announced.
    if (sculptState_ && sculptState_->reapplying) {
        return;
    }
    forgetLastSculpt();
    scene_->render();
}

void ApplySculptedPolyDataCommand::redo()
{
    if (!undone_ || !module_ || !scene_) {
        return;
    }
    if (pointChanges_) {
        if (!writeIntoWorkingMesh(module_, *pointChanges_, ChangeSide::after)) {
            return;
        }
    } else {
        if (!surfaceAfter_) {
            return;
        }
        setWorkingSurface(surfaceAfter_);
    }
    undone_ = false;
    announceSurfaceChange();
    forgetLastSculpt();
    scene_->render();
}

std::size_t ApplySculptedPolyDataCommand::historyBytes() const
{
    return keptBytes({surfaceBefore_.Get(), surfaceAfter_.Get()}) + (pointChanges_ ? pointChanges_->bytes() : 0u);
}

vtkSmartPointer<vtkPolyData> ApplySculptedPolyDataCommand::copyWorkingSurface() const
{
    const Mesh* mesh = workingMesh(module_);
    // A deep copy is needed because setWorkingSurface writes into this same polydata object; a
    // shared pointer would change along with the mesh.
    return mesh && mesh->polyData ? deepCopyPolyData(mesh->polyData) : nullptr;
}

void ApplySculptedPolyDataCommand::setWorkingSurface(vtkPolyData* surface)
{
    Mesh* mesh = workingMesh(module_);
    if (!mesh || !mesh->polyData || !surface) {
        return;
    }
    restorePolyData(mesh->polyData, surface);
    refeedMapper(*mesh);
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
