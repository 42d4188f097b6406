/*
 * Replaces the contents of the working mesh with a stored surface, the curled one for execute and
 * the earlier one for undo. Both go through swapIn, which copies into the existing polydata, so
 * the stored surfaces are not changed by later edits of the mesh.
 */
#include "tools/limb/legedge/ApplyLegEdgeCurlCommand.h"

#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/MeshEditEvents.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace fendral::tools::legedge {

ApplyLegEdgeCurlCommand::ApplyLegEdgeCurlCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene,
                                                 core::EventBus* bus, vtkSmartPointer<vtkPolyData> before,
                                                 std::shared_ptr<LegEdgeCurlSnapshot> after)
    : meshModule_(meshModule)
    , scene_(scene)
    , bus_(bus)
    , before_(std::move(before))
    , after_(std::move(after))
{ }

ApplyLegEdgeCurlCommand::~ApplyLegEdgeCurlCommand() = default;

void ApplyLegEdgeCurlCommand::execute()
{
    // The surface is read from the shared snapshot at each call, so a redo brings back whatever
    // the tool last stored there.
    if (after_ && after_->polyData)
        swapIn(after_->polyData);
}

void ApplyLegEdgeCurlCommand::undo()
{
    swapIn(before_);
}

void ApplyLegEdgeCurlCommand::swapIn(vtkPolyData* snapshot)
{
    // Returning here also skips the event and the render, so nothing is announced when nothing was
    // replaced.
    if (!snapshot || !meshModule_ || !meshModule_->meshHandler())
        return;
    mesh::Mesh* working = meshModule_->meshHandler()->getMesh("default");
    if (!working || !working->polyData)
        return;
    if (scene_ && working->actor)
        scene_->removeProp(working->actor);
    working->polyData->DeepCopy(snapshot);
    working->polyData->Modified();
    if (working->mapper) {
        working->mapper->SetInputData(working->polyData);
        working->mapper->Update();
    }
    if (scene_ && working->actor)
        scene_->addProp(working->actor);
    if (bus_)
        bus_->publish(DefaultMeshSurfaceReplacedEvent{});
    if (scene_)
        scene_->render();
}

std::size_t ApplyLegEdgeCurlCommand::historyBytes() const
{
    // Measured from the current snapshot, so the figure can change when the tool refreshes it.
    return mesh::keptBytes({before_.Get(), after_ ? after_->polyData.Get() : nullptr});
}

} // namespace fendral::tools::legedge
