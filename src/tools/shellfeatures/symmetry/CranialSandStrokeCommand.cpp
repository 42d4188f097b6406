#include "tools/shellfeatures/symmetry/CranialSandStrokeCommand.h"

#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "ui/panels/HsdLayerEvents.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral::tools::shellfeatures {

CranialSandStrokeCommand::CranialSandStrokeCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene,
                                                   core::EventBus* bus, std::vector<SandVertexMove> moves)
    : meshModule_(meshModule)
    , scene_(scene)
    , bus_(bus)
    , moves_(std::move(moves))
{ }

void CranialSandStrokeCommand::applyPositions(bool useBefore)
{
    mesh::MeshHandler* meshes = meshModule_ ? meshModule_->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!working || !working->polyData || !working->polyData->GetPoints()) {
        return;
    }
    vtkPoints* points = working->polyData->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    for (const SandVertexMove& move : moves_) {
        if (move.index < 0 || move.index >= count) {
            continue;
        }
        const core::Vec3& position = useBefore ? move.before : move.after;
        points->SetPoint(static_cast<vtkIdType>(move.index), position.data());
    }
    points->Modified();
    working->polyData->Modified();
    if (working->mapper) {
        working->mapper->Update();
    }
    if (bus_) {
        bus_->publish(ui::HsdLayersChangedEvent{});
    }
    if (scene_) {
        scene_->render();
    }
}

} // namespace fendral::tools::shellfeatures
