/*
 * Takes a copy of the working mesh and the brush mask in execute(), and has endStroke() swap the
 * mesh copy for a point difference when PointChanges::between yields one. undo() and redo() then
 * take one of two routes, chosen by whether pointChanges_ is set: write the changed points into
 * the mesh, or restore a whole surface from the before or after copy. The mesh step comes first in
 * both, and an early return from it leaves the brush, undone_ and the subscribers untouched.
 * redo() does nothing until an undo has gone through.
 */
#include "tools/sculpt/SculptPaintCommand.h"

#include "core/events/EventBus.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/KeptBytes.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "tools/sculpt/ISculptBrushOwner.h"

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <cstddef>

namespace fendral::tools {

namespace sculpt = geometry::sculpt;

namespace {

// A snapshot without points stands for "no mesh at that time": putting it back would wipe
// the working mesh, so it is never restored.
bool holdsSurface(vtkPolyData* snapshot)
{
    return snapshot && snapshot->GetNumberOfPoints() > 0;
}

vtkSmartPointer<vtkPolyData> copyOfWorkingSurface(const mesh::IMeshModule* meshModule)
{
    const mesh::Mesh* mesh = mesh::workingMesh(meshModule);
    return mesh::deepCopyPolyData(mesh ? mesh->polyData.GetPointer() : nullptr);
}

} // namespace

SculptPaintCommand::SculptPaintCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                                       sculpt::Brush* brush, int regionCountAtStart,
                                       const ISculptBrushOwner* brushOwner, core::EventBus* bus)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bus_(bus)
    , brush_(brush)
    , brushOwner_(brushOwner)
    , regionCountAtStart_(regionCountAtStart)
{ }

void SculptPaintCommand::execute()
{
    beforePolyData_ = copyOfWorkingSurface(meshModule_);
    if (const sculpt::Brush* brush = livingBrush()) {
        maskBefore_ = brush->mask;
    }
}

void SculptPaintCommand::endStroke()
{
    if (strokeOver_) {
        return;
    }
    // Set before the checks below, so a stroke without a usable snapshot or mesh is not compared
    // later against a surface that has moved on.
    strokeOver_ = true;
    const mesh::Mesh* mesh = mesh::workingMesh(meshModule_);
    if (!holdsSurface(beforePolyData_) || !mesh || !mesh->polyData) {
        return;
    }
    pointChanges_ = mesh::PointChanges::between(beforePolyData_, mesh->polyData);
    // Without a difference the full copy has to stay, as undo has nothing else to restore from.
    if (pointChanges_) {
        beforePolyData_ = nullptr;
    }
}

void SculptPaintCommand::undo()
{
    if (!meshModule_ || !sceneView_) {
        return;
    }
    // Must run before the mesh is written: the difference compares the snapshot with the surface
    // as the stroke left it, and after a restore the two would match.
    endStroke();
    if (pointChanges_) {
        if (!mesh::writeIntoWorkingMesh(meshModule_, *pointChanges_, mesh::ChangeSide::before)) {
            return;
        }
    } else {
        if (!holdsSurface(beforePolyData_)) {
            return;
        }
        // Taken before the restore overwrites the surface in place, since redo on this route has
        // no other source.
        afterPolyData_ = copyOfWorkingSurface(meshModule_);
        putIntoWorkingMesh(beforePolyData_);
    }
    undone_ = true;
    sceneView_->render();
    if (sculpt::Brush* brush = livingBrush()) {
        regionsAfter_ = brush->regions;
        // With a start count of 2 and 3 regions now, the last one is cut off while regionsAfter_
        // keeps all 3 for redo. A negative count becomes 0, because the cast would turn it into a
        // huge number. The size check lets resize only shrink, so no empty regions are added when
        // fewer remain.
        const auto keep = static_cast<std::size_t>(regionCountAtStart_ > 0 ? regionCountAtStart_ : 0);
        if (brush->regions.size() > keep) {
            brush->regions.resize(keep);
        }
        maskAfter_ = brush->mask;
        brush->mask = maskBefore_;
    }
    announceSurfaceChange();
}

void SculptPaintCommand::redo()
{
    if (!undone_ || !meshModule_ || !sceneView_) {
        return;
    }
    if (pointChanges_) {
        if (!mesh::writeIntoWorkingMesh(meshModule_, *pointChanges_, mesh::ChangeSide::after)) {
            return;
        }
    } else {
        if (!holdsSurface(afterPolyData_)) {
            return;
        }
        putIntoWorkingMesh(afterPolyData_);
    }
    undone_ = false;
    sceneView_->render();
    if (sculpt::Brush* brush = livingBrush()) {
        brush->regions = regionsAfter_;
        brush->mask = maskAfter_;
    }
    announceSurfaceChange();
}

sculpt::Brush* SculptPaintCommand::livingBrush() const
{
    // Only the pointer value is handed to the owner; brush_ may dangle here and must not be
    // dereferenced before the answer.
    if (!brush_ || (brushOwner_ && !brushOwner_->ownsBrush(brush_))) {
        return nullptr;
    }
    return brush_;
}

void SculptPaintCommand::putIntoWorkingMesh(vtkPolyData* source)
{
    mesh::Mesh* mesh = mesh::workingMesh(meshModule_);
    if (!mesh || !mesh->polyData || !source) {
        return;
    }
    // The polydata object stays the same, so every holder of it sees the restored surface.
    mesh::restorePolyData(mesh->polyData, source);
    mesh::refeedMapper(*mesh);
}

std::size_t SculptPaintCommand::historyBytes() const
{
    std::size_t regionBytes = 0;
    // Counts capacity, not size, because that is the memory held: a mask with 1000 values and room
    // for 1024 adds 4096 bytes with 4-byte floats.
    for (const sculpt::Brush::Region& region : regionsAfter_) {
        regionBytes += region.ids.capacity() * sizeof(vtkIdType);
    }
    return mesh::keptBytes({beforePolyData_.Get(), afterPolyData_.Get()}) +
           (pointChanges_ ? pointChanges_->bytes() : 0u) +
           (maskBefore_.capacity() + maskAfter_.capacity()) * sizeof(float) + regionBytes;
}

void SculptPaintCommand::announceSurfaceChange()
{
    if (bus_) {
        bus_->publish(mesh::SculptSetTargetMeshEvent{});
        bus_->publish(mesh::InsolesShellRefreshRequestedEvent{});
    }
}

} // namespace fendral::tools
