#include "tools/surface/UniformRemeshCommand.h"

#include "core/i18n/Lang.h"
#include "core/logging/LogManager.h"

#include <vtkPolyData.h>

namespace fendral::tools::surface {

using geometry::surface::isotropicRemesh;
using geometry::surface::RemeshOptions;
using geometry::surface::RemeshResult;

UniformRemeshCommand::UniformRemeshCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                                           const RemeshOptions& parametersIn, core::EventBus* bus)
    : SnapshotMeshEditCommand(meshModule, sceneView, bus)
    , parameters(parametersIn)
{ }

bool UniformRemeshCommand::prepareForeground()
{
    succeededFlag = false;
    failureKey_.clear();
    if (!captureWorkingMesh()) {
        return false;
    }
    inputPointCount = inputPolyData->GetNumberOfPoints();
    inputCellCount = inputPolyData->GetNumberOfCells();
    return true;
}

void UniformRemeshCommand::computeBackground()
{
    RemeshOptions options = parameters;
    options.control.cancelled = [this, given = parameters.control.cancelled] {
        return cancelRequested() || (given && given());
    };
    RemeshResult result = isotropicRemesh(options, inputPolyData, &remeshStats);
    outputPolyData = result.value;
    failureKey_ = result.errorKey;
    if (result.value && remeshStats.cyclesRun < remeshStats.cyclesRequested) {
        core::logging::LogManager::instance().log(
            QStringLiteral("remesh_cycles_capped"),
            {{QStringLiteral("requested"), QString::number(remeshStats.cyclesRequested)},
             {QStringLiteral("run"), QString::number(remeshStats.cyclesRun)},
             {QStringLiteral("triangles"), QString::number(remeshStats.inputCells)}});
    }
}

void UniformRemeshCommand::finishForeground()
{
    inputPolyData = nullptr;
    if (!failureKey_.empty() || !outputPolyData || outputPolyData->GetNumberOfCells() == 0) {
        dropResult();
        return;
    }
    const bool unchanged =
        outputPolyData->GetNumberOfCells() == inputCellCount && outputPolyData->GetNumberOfPoints() == inputPointCount;
    if (unchanged || !installOutput()) {
        dropResult();
    }
}

std::string UniformRemeshCommand::busyMessage() const
{
    return core::Lang::s("uniform_remesh_busy").toStdString();
}

} // namespace fendral::tools::surface
