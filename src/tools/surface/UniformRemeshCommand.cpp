/*
 * Remeshes a deep copy of the working mesh on the worker and installs the result only if it
 * differs from the input. The foreground step records the input's counts, the worker stores the
 * surface and any refusal key, and the final step weighs both before touching the mesh.
 */
#include "tools/surface/UniformRemeshCommand.h"

#include "core/i18n/Lang.h"
#include "core/logging/LogManager.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::surface {

namespace surface = geometry::surface;

UniformRemeshCommand::UniformRemeshCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                                           const surface::RemeshOptions& parametersIn, core::EventBus* bus)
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
    // Works on a copy of the options, so the stored parameters keep the caller's cancel check and
    // a second run does not wrap it again.
    surface::RemeshOptions options = parameters;
    // Either source stops the remesh: the command's own cancel request or the caller's check,
    // which may be empty.
    options.control.cancelled = [this, given = parameters.control.cancelled] {
        return cancelRequested() || (given && given());
    };
    surface::RemeshResult result = surface::isotropicRemesh(options, inputPolyData, &remeshStats);
    outputPolyData = result.value;
    failureKey_ = result.errorKey;
    // Logs a remesh that returned a surface after fewer cycles than requested.
    if (result.value && remeshStats.cyclesRun < remeshStats.cyclesRequested) {
        core::logging::LogManager::instance().log(
            QStringLiteral("remesh_cycles_capped"),
            {{QStringLiteral("requested"), QString::number(remeshStats.cyclesRequested)},
             {QStringLiteral("run"), QString::number(remeshStats.cyclesRun)},
             {QStringLiteral("triangles"), QString::number(remeshStats.inputCells)}});
    }
}

namespace {

// Whether the remesh changed nothing: the same counts and every point where it was. A remesh
// that keeps the input's triangle count (the automatic target asks for it) still moves its
// points, so equal counts alone do not tell.
bool samePoints(vtkPolyData* input, vtkPolyData* output)
{
    if (!input || input->GetNumberOfPoints() != output->GetNumberOfPoints()) {
        return false;
    }
    for (vtkIdType i = 0; i < input->GetNumberOfPoints(); ++i) {
        double a[3];
        double b[3];
        input->GetPoint(i, a);
        output->GetPoint(i, b);
        // Compares exactly, without a tolerance, so a tiny shift of one coordinate already counts
        // as a change.
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
            return false;
        }
    }
    return true;
}

} // namespace

void UniformRemeshCommand::finishForeground()
{
    // The local reference keeps the input alive for the comparison below, while the member is
    // empty on every way out and the copy is not kept with the command.
    const vtkSmartPointer<vtkPolyData> input = std::move(inputPolyData);
    inputPolyData = nullptr;
    // dropResult does not clear failureKey_, so the reason for a refusal can still be read
    // afterwards.
    if (!failureKey_.empty() || !outputPolyData || outputPolyData->GetNumberOfCells() == 0) {
        dropResult();
        return;
    }
    // The counts are compared first, so the walk over the points runs only when both agree. An
    // input of 20000 cells remeshed to 19998 is changed without reading a point.
    const bool unchanged = outputPolyData->GetNumberOfCells() == inputCellCount &&
                           outputPolyData->GetNumberOfPoints() == inputPointCount && samePoints(input, outputPolyData);
    if (unchanged || !installOutput()) {
        dropResult();
    }
}

std::string UniformRemeshCommand::busyMessage() const
{
    return core::Lang::s("uniform_remesh_busy").toStdString();
}

} // namespace fendral::tools::surface
