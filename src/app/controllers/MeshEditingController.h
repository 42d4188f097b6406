#pragma once

#include "app/controllers/ControllerDeps.h"
#include "core/commands/CommandManager.h"
#include "mesh/commands/LastSculptState.h"

#include <QFutureWatcher>
#include <QObject>

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::tools {
class SculptHandler;
} // namespace fendral::tools

namespace fendral::ui {
class SculptTool;
} // namespace fendral::ui

namespace fendral::app {

// The controller through which the sculpt page and the ring page drive the mesh editing tools
// of the open workspace: it edits the sculpt handler's brush list, answers the page with a
// brush's stored settings, applies the active brush to the working mesh on a worker (the
// product's sculpting strategy followed by a light smoothing, on a deep copy) and records the
// result as one undoable ApplySculptedPolyDataCommand; a strength or falloff change of the
// brush applied last replaces its result instead of stacking a second one. It owns no panel
// and no tool, and does nothing where a service is missing. The controller hub rebinds it to
// every workspace. GUI thread only (the apply job runs on the global thread pool).
class MeshEditingController : public QObject {
    Q_OBJECT
public:
    // New brushes take these colours in turn.
    static constexpr int kBrushPalette[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                                {255, 0, 255}, {0, 255, 255}, {255, 128, 0}, {128, 0, 255}};
    static constexpr int kRetryMs = 50;

    explicit MeshEditingController(QObject* parent = nullptr);
    ~MeshEditingController() override;

    void rebind(const ControllerDeps& deps) { deps_ = deps; }
    const ControllerDeps& deps() const { return deps_; }

    // Stops the apply job and waits for it; the sculpt handler is no longer busy.
    void stopBackgroundWork();
    // Forgets the workspace's apply state and gives the queue hold back (before a rebind).
    void resetApplyState();

    bool applyRunning() const { return applyRunning_; }
    bool lastApplyValid() const { return sculptState_.lastSculptApplied; }
    int lastApplyBrush() const { return sculptState_.lastSculptSetting; }
    bool holdsQueue() const { return queueHold_.isHeld(); }

public slots:
    void onSculptToolActivateRequested();
    void onApplySculptRequested();
    void onSculptSizeChanged(int brushIndex, int newSize);
    void onSculptStrengthChanged(int brushIndex, double newStrength);
    void onSculptTypeChanged(int brushIndex, int type);
    void onBrushColorChanged(int brushIndex, int r, int g, int b);
    void onTransitionMultiplierChanged(int brushIndex, double multiplier);
    void onSmoothingPassesChanged(int brushIndex, int passes);
    void onParametricFalloffChanged(int brushIndex, double x1, double x2, double k);
    void onAddBrushRequested();
    void onRemoveBrushRequested(int brushIndex);
    void onActiveBrushChanged(int brushIndex);
    void onRequestBrushSettings(int brushIndex);
    // The alignment step: activate the alignment tool and show its rotation rings on the
    // working mesh; apply (close the tool, telling the user when it was not active); flip.
    void onAlignToolActivateRequested();
    void onApplyAlignRequested();
    void onAlignFlipRequested();
    void onRingToolActivateRequested();
    void onRingToolDeactivateRequested();
    void onDrawingPlaneActivateRequested() { }

private:
    tools::SculptHandler* sculptHandler() const;
    ui::SculptTool* sculptPanel() const;
    bool queueBusyOrHeld() const;
    void onApplyJobFinished();
    void finishApply(vtkSmartPointer<vtkPolyData> result, bool rerun);
    void endApply();
    void reapplyBrush(int brushIndex);
    void scheduleRetry(int brushIndex);
    void updateCursorRadius(double worldRadius);
    void render();

    ControllerDeps deps_;
    bool applyRunning_ = false;
    bool rerunRequested_ = false;
    QFutureWatcher<vtkSmartPointer<vtkPolyData>>* applyWatcher_ = nullptr;
    mesh::LastSculptState sculptState_;
    core::CommandManager::AsyncJobHold queueHold_;
    bool retryPending_ = false;
    int retryBrush_ = -1;
};

} // namespace fendral::app
