#pragma once

#include "app/controllers/ControllerDeps.h"
#include "ui/RenderSettings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace fendral::app {

// The workspace-wide actions that belong to no single tool: dark mode of the open
// workspace, undo and redo of its command history, the head-scan PLY export, the working
// mesh's render style and lighting, the way back to the welcome screen and the bookkeeping
// of a step change (the background saves of the head workflow when its steps 1 to 3 are
// left, ending the active tool, switching the step's history). An undo or redo with nothing
// to take back in the current step says so, naming the step that has changes to take back
// (each step keeps its own history). One instance for the run;
// the controller hub rebinds it to every workspace. Every action skips what is missing.
// GUI thread only.
class AppSessionController : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    explicit AppSessionController(QObject* parent = nullptr);

    void rebind(const ControllerDeps& deps) { deps_ = deps; }
    const ControllerDeps& deps() const { return deps_; }
    void setWorkspaceName(const QString& name) { workspaceName_ = name; }
    const QString& workspaceName() const { return workspaceName_; }
    int currentStep() const { return currentStep_; }

    // Set by the hub: end the slice preview on a step change; refresh the selected slice
    // after undo and redo in the slicer; clear the head overlays after a step change.
    void setStepChangedCallback(Callback callback) { stepChangedCallback_ = std::move(callback); }
    void setSliceHistoryCallback(Callback callback) { sliceHistoryCallback_ = std::move(callback); }
    void setStepCleanupCallback(Callback callback) { stepCleanupCallback_ = std::move(callback); }

    // The body-preview toggle and the workspace selection (workspace lifetime).
    void subscribeToEventBus();
    // Publishes SculptSetTargetMeshEvent, then UndoRedoPerformedEvent, on the bus of its deps (none without one).
    void notifyUndoRedo();
    // Escape for the leg edge curl tool: true when it dropped a split mode, a drag, its
    // uncommitted curl or its splits; false without the tool.
    bool cancelLegEdgeCurlInteraction();
    // Whether the next Undo goes to the leg edge curl tool's uncommitted curl, not the history.
    bool canUndoLegEdgeCurl() const;

public slots:
    void onDarkModeToggled(bool enabled);
    void onShellDarkModeChanged(bool enabled);
    void onFileSaved(const std::string& filePath);
    void onHeadExportPlyRequested();
    void onRenderStyleChanged(int styleIndex);
    void onRenderSettingsChanged(const ui::RenderSettings& settings);
    void onUndoRequested();
    void onRedoRequested();
    void onWelcomeScreenRequested();
    void onWorkspaceStepChanged(int step);

signals:
    void workspaceDarkModeChanged(bool enabled);
    void navigateToWelcomeRequested();
    void loginSucceeded(QString username);
    void loginFailed(QString reason);

private:
    void applyDarkMode(bool enabled);
    void afterHistoryChange();
    // An undo or redo that finds nothing in this step says so, naming the step whose own
    // history holds changes when there is one.
    void explainEmptyHistory(int otherStep, const char* otherStepKey, const char* nothingKey);
    void renderView();
    void publishLeaveStepSaves(int step);
    void detachAxesGizmo();

    ControllerDeps deps_;
    QString workspaceName_;
    int currentStep_ = -1;
    Callback stepChangedCallback_;
    Callback sliceHistoryCallback_;
    Callback stepCleanupCallback_;
};

// Whether a product display name is one of the head workflows whose steps 1 to 3 save in
// the background when they are left.
bool isHeadWorkspace(const QString& workspaceName);

} // namespace fendral::app
