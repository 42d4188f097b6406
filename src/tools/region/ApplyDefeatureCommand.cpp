/*
 * Swaps the working mesh between two kept surfaces, the given result and a snapshot taken in
 * execute. Each swap goes through show, which leaves the copying and rendering to
 * showSurfaceOnWorkingMesh and then publishes the layer event. execute must run before undo, since
 * it creates the snapshot.
 */
#include "tools/region/ApplyDefeatureCommand.h"

#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/region/ApplyRegionPushCommand.h"
#include "ui/panels/HsdLayerEvents.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools {

ApplyDefeatureCommand::ApplyDefeatureCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene,
                                             core::EventBus* bus, vtkSmartPointer<vtkPolyData> after)
    : meshModule_(meshModule)
    , scene_(scene)
    , bus_(bus)
    , after_(std::move(after))
{ }

ApplyDefeatureCommand::~ApplyDefeatureCommand() = default;

void ApplyDefeatureCommand::execute()
{
    mesh::Mesh* working = findWorkingMesh(meshModule_);
    applied_ = false;
    if (!working || !working->polyData || !after_ || !scene_) {
        return;
    }
    // Must be a deep copy taken before show, which overwrites the working polydata in place; a
    // mere reference would change along with it.
    before_ = vtkSmartPointer<vtkPolyData>::New();
    before_->DeepCopy(working->polyData);
    show(after_);
    applied_ = true;
}

void ApplyDefeatureCommand::undo()
{
    // Stays null when execute found nothing to replace, so undo then does nothing.
    if (before_) {
        show(before_);
    }
}

void ApplyDefeatureCommand::redo()
{
    if (after_) {
        show(after_);
    }
}

void ApplyDefeatureCommand::show(vtkPolyData* surface)
{
    showSurfaceOnWorkingMesh(meshModule_, scene_, bus_, surface);
    if (bus_) {
        bus_->publish(ui::HsdLayersChangedEvent{});
    }
}

std::size_t ApplyDefeatureCommand::historyBytes() const
{
    return mesh::keptBytes({after_.Get(), before_.Get()});
}

} // namespace fendral::tools
