#pragma once

// What the shell features that cut the working mesh in the background (hinge, holes) share:
// their dependencies, the stamp that tells a stale result, guarded callbacks, the recorded
// commit and the workspace's apply gate.

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <functional>
#include <memory>

class vtkPolyData;

namespace fendral::core {
class ApplyJobGate;
class CommandManager;
class EventBus;
class ICommand;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::workspace {
class ToolContainer;
} // namespace fendral::workspace

namespace fendral::tools::shellfeatures {

// Plain pointers that outlive the handler. Without the bus nothing is heard or published;
// without the view nothing is drawn; the others are needed for the operations that use them.
struct ShellCutDeps {
    core::CommandManager* commandManager = nullptr;
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* view = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    core::ApplyJobGate* gate = nullptr; // shared by the crop, hinge, hole and lid apply jobs
};

// Remembers which surface a background cut started from (the polydata, its point array and
// the array's modification time), so a result the working surface has since outgrown (an
// edit, a replacement, an undo) is dropped instead of throwing that work away. GUI thread.
class CutSourceStamp {
public:
    void take(vtkPolyData* mesh);
    // True when `mesh` is the surface taken and its points have not changed since.
    bool matches(vtkPolyData* mesh) const;

private:
    const vtkPolyData* mesh_ = nullptr;
    const void* points_ = nullptr;
    vtkMTimeType pointsTime_ = 0;
};

// `action` wrapped so it does nothing once the owner's alive flag reads false or is gone:
// for retries and callbacks that may outlive the handler that made them.
std::function<void()> whileAlive(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> action);

// Runs the command through the history; true only when it went onto the undo stack (a busy
// or held history refuses it; a command that did nothing is not recorded).
bool executeRecorded(core::CommandManager& history, std::unique_ptr<core::ICommand> command);

enum class ShellCutCommit { NoResult, SourceChanged, Refused, Recorded };

// Replaces the working mesh with a background cut's result through one undoable command,
// unless there is no result, the working surface is no longer the one the cut started from
// (an edit, a replacement or an undo meanwhile: committing would throw that away), or the
// history refuses the command. GUI thread.
ShellCutCommit commitShellCut(const ShellCutDeps& deps, const CutSourceStamp& source,
                              vtkSmartPointer<vtkPolyData> result);

// The workspace's apply gate, made by the first tool that asks for it.
core::ApplyJobGate* sharedApplyJobGate(workspace::ToolContainer& container);

} // namespace fendral::tools::shellfeatures
