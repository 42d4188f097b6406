/*
 * Runs a uniform remesh in three steps: prepareForeground copies the input, computeBackground
 * remeshes the copy, and finishForeground installs the result or drops it. Only the middle step is
 * meant for the worker, and it works on members without touching the scene.
 */
#include "tools/UniformRemeshCommand.h"

#include "core/i18n/Lang.h"

#include <vtkPolyData.h>

UniformRemeshCommand::UniformRemeshCommand(IMeshModule* meshModule, fendral::ISceneView* sceneView,
                                           const RemeshOptions& parametersIn, EventBus* bus)
    : SnapshotMeshEditCommand(meshModule, sceneView, bus)
    , parameters(parametersIn)
{
}

bool UniformRemeshCommand::prepareForeground()
{
    // Clears the success of an earlier run, so that a failed capture cannot report it.
    succeededFlag = false;
    if (!captureWorkingMesh()) {
        return false;
    }
    inputPointCount = inputPolyData->GetNumberOfPoints();
    inputCellCount = inputPolyData->GetNumberOfCells();
    return true;
}

void UniformRemeshCommand::computeBackground()
{
    outputPolyData = isotropicRemesh(parameters, inputPolyData, &remeshStats);
}

void UniformRemeshCommand::finishForeground()
{
    // The worker is done with its input, and the counts needed below were saved beforehand.
    inputPolyData = nullptr;
    if (!outputPolyData || outputPolyData->GetNumberOfCells() == 0) {
        beforeMesh.reset();
        return;
    }
    const std::int64_t points = outputPolyData->GetNumberOfPoints();
    const std::int64_t cells = outputPolyData->GetNumberOfCells();
    // The remesher's refusals hand back a copy of the input, sometimes before it counted the
    // input (surfaces without triangles), so the untouched input counts are checked too.
    const bool unchanged = (cells == remeshStats.inputCells && points == remeshStats.inputPoints)
                           || (cells == inputCellCount && points == inputPointCount);
    // Counts alone decide: 5000 points and 9996 cells in and out are dropped, even if points
    // moved. An unchanged result never reaches installOutput.
    if (unchanged || !installOutput()) {
        dropResult();
    }
}

std::string UniformRemeshCommand::busyMessage() const
{
    return Lang::s("uniform_remesh_busy").toStdString();
}
