/*
 * Applies a flange in three steps that run in order: prepareForeground checks the selection and
 * captures the working mesh, computeBackground builds the pieces and merges them into the captured
 * surface, and finishForeground installs the result or drops it. A surface pointer paired with its
 * modification time is what ties the steps to one state of the mesh. Each refusal leaves a
 * translation key in failureKey_.
 */
#include "tools/limb/flange/FlangeCommand.h"

#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/limb/flange/FlangeSolid.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::flange {

using tools::surface::SnapshotMeshEditCommand;

namespace {

constexpr const char* kNothingApplied = "tut_ue_msg_flange_nothing_applied";
constexpr const char* kMeshChanged = "flange_status_mesh_changed";

} // namespace

FlangeCommand::FlangeCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView, core::EventBus* bus,
                             FlangeApplyInput input)
    : SnapshotMeshEditCommand(meshModule, sceneView, bus)
    , input_(std::move(input))
{ }

bool FlangeCommand::workingMeshIs(vtkPolyData* surface, vtkMTimeType revision) const
{
    // An edit in place keeps the pointer but raises the modification time, so both are compared. A
    // weak pointer whose surface was deleted arrives here as null and gives false.
    mesh::Mesh* mesh = findWorkingMesh(meshModule);
    return surface && mesh && mesh->polyData == surface && mesh->polyData->GetMTime() == revision;
}

bool FlangeCommand::prepareForeground()
{
    succeededFlag = false;
    failureKey_.clear();
    if (input_.loopPointIds.size() < 3) {
        failureKey_ = kNothingApplied;
        return false;
    }
    if (!workingMeshIs(input_.selectedOn, input_.selectedRevision)) {
        failureKey_ = kMeshChanged;
        return false;
    }
    if (!captureWorkingMesh()) {
        failureKey_ = kNothingApplied;
        return false;
    }
    mesh::Mesh* mesh = findWorkingMesh(meshModule);
    // Noted after the capture, so finishForeground compares against the state the pieces were
    // built from.
    preparedOn_ = mesh->polyData.Get();
    preparedRevision_ = mesh->polyData->GetMTime();
    return true;
}

void FlangeCommand::computeBackground()
{
    const auto progress = [this](int percent) { reportProgress(percent); };
    const std::vector<vtkSmartPointer<vtkPolyData>> pieces = buildFlangePieces(inputPolyData, input_, progress);
    // Sets no output; finishForeground then reports that nothing was applied.
    if (pieces.empty()) {
        return;
    }
    outputPolyData = mergeFlangeIntoShell(inputPolyData, pieces);
    reportProgress(100);
}

void FlangeCommand::finishForeground()
{
    inputPolyData = nullptr;
    if (!outputPolyData || outputPolyData->GetNumberOfCells() == 0) {
        failureKey_ = kNothingApplied;
        dropResult();
        return;
    }
    // The working mesh may have been edited or replaced during the background step; installing now
    // would overwrite that change.
    if (!workingMeshIs(preparedOn_, preparedRevision_)) {
        failureKey_ = kMeshChanged;
        dropResult();
        return;
    }
    if (!installOutput()) {
        failureKey_ = kNothingApplied;
        dropResult();
    }
}

std::string FlangeCommand::busyMessage() const
{
    return core::Lang::s("flange_busy").toStdString();
}

} // namespace fendral::tools::flange
