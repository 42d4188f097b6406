#include "tools/surface/SmoothingCommand.h"

#include "core/i18n/Lang.h"
#include "tools/FreedMemory.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::surface {

SmoothingCommand::SmoothingCommand(mesh::IMeshModule* meshModuleIn, fendral::mesh::ISceneView* sceneViewIn,
                                   std::unique_ptr<geometry::surface::SmoothingService> smootherIn,
                                   const geometry::surface::SmoothingParams& parametersIn, core::EventBus* busIn)
    : SnapshotMeshEditCommand(meshModuleIn, sceneViewIn, busIn, View::optional)
    , smoother(std::move(smootherIn))
    , parameters(parametersIn)
{ }

SmoothingCommand::~SmoothingCommand() = default;

bool SmoothingCommand::prepareForeground()
{
    succeededFlag = false;
    return smoother && captureWorkingMesh(Copy::pointsSharingCells);
}

void SmoothingCommand::computeBackground()
{
    // Before the computation, so that its peak does not come on top of what earlier ones left.
    tools::returnFreedMemory();
    smoother->setParameters(parameters);
    const bool smoothed =
        smoother->smoothUnlessCancelled(inputPolyData, cancelFlag(), [this](int percent) { reportProgress(percent); });
    // Handed over by hand: vtkSmartPointer has no move assignment, so a std::move here would
    // leave the command holding its whole result beside the points its undo counts.
    outputPolyData = smoothed ? inputPolyData : nullptr;
    inputPolyData = nullptr;
}

void SmoothingCommand::finishForeground()
{
    if (!installOutput()) {
        outputPolyData = nullptr;
    }
}

std::string SmoothingCommand::busyMessage() const
{
    return core::Lang::s("sys_cmd_smoothing_busy").toStdString();
}

} // namespace fendral::tools::surface
