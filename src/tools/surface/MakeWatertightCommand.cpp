/*
 * Runs the supplied repair on a deep copy of the working mesh and installs what it returns. The
 * steps depend on their order: the foreground step takes the copy, the worker fills outputPolyData
 * from it, and the last step installs or drops that result.
 */
#include "tools/surface/MakeWatertightCommand.h"

#include "core/i18n/Lang.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::surface {

MakeWatertightCommand::MakeWatertightCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                                             WatertightRepair makeWatertightIn, core::EventBus* bus)
    : SnapshotMeshEditCommand(meshModule, sceneView, bus)
    , makeWatertight(std::move(makeWatertightIn))
{ }

MakeWatertightCommand::~MakeWatertightCommand() = default;

bool MakeWatertightCommand::prepareForeground()
{
    succeededFlag = false;
    outputPolyData = nullptr;
    // An empty repair function refuses the command before any copy is made.
    return makeWatertight && captureWorkingMesh();
}

void MakeWatertightCommand::computeBackground()
{
    outputPolyData = makeWatertight(inputPolyData, [this](int percent) { reportProgress(percent); });
}

void MakeWatertightCommand::finishForeground()
{
    inputPolyData = nullptr;
    // The smallest closed triangle surface, a tetrahedron, has four cells, so 4 passes and 3 is
    // dropped.
    const bool repaired = outputPolyData && outputPolyData->GetNumberOfCells() > 3;
    if (!repaired || !installOutput()) {
        dropResult();
    }
}

std::string MakeWatertightCommand::busyMessage() const
{
    return core::Lang::s("sys_cmd_make_watertight_busy").toStdString();
}

} // namespace fendral::tools::surface
