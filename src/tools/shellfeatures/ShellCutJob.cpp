/*
 * Brings a finished cut back into the working mesh, provided that surface is still the one the cut
 * began from. A stamp taken at the start is compared with the current mesh at commit time; only
 * then does the replacement go through the command history, whose undo stack tells whether it was
 * recorded. The callback wrapper and the shared gate serve the callers and play no part in the
 * commit.
 */
#include "tools/shellfeatures/ShellCutJob.h"

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/cutting/ApplyPatternCommand.h"
#include "workspace/ToolContainer.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::shellfeatures {

void CutSourceStamp::take(vtkPolyData* mesh)
{
    mesh_ = mesh;
    points_ = mesh ? mesh->GetPoints() : nullptr;
    pointsTime_ = mesh && mesh->GetPoints() ? mesh->GetPoints()->GetMTime() : 0;
}

bool CutSourceStamp::matches(vtkPolyData* mesh) const
{
    return mesh && mesh == mesh_ && mesh->GetPoints() == points_ &&
           (!mesh->GetPoints() || mesh->GetPoints()->GetMTime() == pointsTime_);
}

std::function<void()> whileAlive(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> action)
{
    // A weak reference keeps the callback from prolonging the flag's life, so a destroyed owner
    // reads as dead.
    std::weak_ptr<std::atomic<bool>> weak = alive;
    return [weak, action = std::move(action)]() {
        const std::shared_ptr<std::atomic<bool>> flag = weak.lock();
        if (flag && flag->load() && action) {
            action();
        }
    };
}

bool executeRecorded(core::CommandManager& history, std::unique_ptr<core::ICommand> command)
{
    // Kept for the identity comparison only: after the move the history may already have destroyed
    // the command, so never dereference it.
    const core::ICommand* issued = command.get();
    history.executeCommand(std::move(command));
    const core::CommandManager::CommandList& undo = history.undoStack();
    return issued && !undo.empty() && undo.back().get() == issued;
}

ShellCutCommit commitShellCut(const ShellCutDeps& deps, const CutSourceStamp& source,
                              vtkSmartPointer<vtkPolyData> result)
{
    if (!result) {
        return ShellCutCommit::NoResult;
    }
    mesh::Mesh* working = findWorkingMesh(deps.meshModule);
    // With no working mesh this passes null, which never matches, so the outcome is SourceChanged.
    if (!source.matches(working ? working->polyData.Get() : nullptr)) {
        return ShellCutCommit::SourceChanged;
    }
    if (!deps.commandManager ||
        !executeRecorded(*deps.commandManager, std::make_unique<ApplyPatternCommand>(deps.meshModule, deps.view,
                                                                                     std::move(result), deps.bus))) {
        return ShellCutCommit::Refused;
    }
    return ShellCutCommit::Recorded;
}

core::ApplyJobGate* sharedApplyJobGate(workspace::ToolContainer& container)
{
    // Looking first keeps one gate per container, which owns it.
    if (auto* gate = container.ownedHandler<core::ApplyJobGate>()) {
        return gate;
    }
    return container.own(std::make_unique<core::ApplyJobGate>());
}

} // namespace fendral::tools::shellfeatures
