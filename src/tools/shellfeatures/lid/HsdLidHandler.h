#pragma once

#include "core/commands/CommandManager.h"
#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/shellfeatures/lid/LidPreviewPlan.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class vtkActor;
class vtkPolyData;

namespace fendral::tools::shellfeatures {

// Fills a plan's outputs from its inputs on the preview worker; replaceable (tests).
using LidPlanFunction = std::function<void(LidPreviewPlan&)>;

// Where the lid is planned and cut. By default on the working mesh: the plan is made on it
// and its seam cut through it. A design whose shell is already a closed solid plans on the
// open surface the solid was built from and splits the solid at the seam's plane instead.
struct LidCutTarget {
    std::string planMeshName = "default";
    std::string refusalKey; // not empty: nothing is planned or cut; the status saying why
    // Set: the mesh that is split as a solid (splitSolidAcrossPlane) instead of the seam cut.
    std::string solidMeshName;
    // With a solid: runs on the cut's worker with the split solid and hands back what records
    // it on the GUI thread (true when recorded).
    std::function<std::function<bool()>(vtkSmartPointer<vtkPolyData> split)> finishOnWorker;
};

// The lid step of the helmet design: splits the shell into a front and a back part along a
// tilted plane that stops short of the cut hinge, with a buckle lock across the seam on each
// side of the head. "Create Locks" computes the plan (seam pieces and lock ghosts) on a worker
// from a copy of the working mesh ("default"); "Apply Cut" cuts the seam through a copy in the
// background and replaces the working mesh through one undoable command, then announces the
// lock seats (HsdLidSeatDefinedEvent) for the hole and volume steps. While the cut runs the
// handler holds the workspace's apply gate and the command queue. Results come back through
// the dispatcher only while the handler lives; a preview or cut whose source mesh has changed
// since is not used.
class HsdLidHandler : public core::ITool {
public:
    static constexpr const char* kGateLabel = "hsd_op_lid";
    static constexpr const char* kOperationName = "hsd_lid";

    // A lock as shown: its placement and its grey ghost.
    struct LidLockPreview {
        LidLockPlacement placement;
        vtkSmartPointer<vtkActor> actor;
    };

    explicit HsdLidHandler(ShellCutDeps deps);
    ~HsdLidHandler() override;
    HsdLidHandler(const HsdLidHandler&) = delete;
    HsdLidHandler& operator=(const HsdLidHandler&) = delete;

    void subscribeToEvents();

    void activate() override;
    void deactivate() override;
    void execute() override { }
    bool isActive() const override { return active_; }

    void onAutoPreview(const HsdLidAutoPreviewRequestedEvent& request);
    void onAutoApply();
    void reset();
    void clearPreview();
    void onSurfaceReplaced();

    void setPlanFunction(LidPlanFunction plan);
    // The seats Create Locks would give the locks now, with the last request (the page's
    // defaults before any), planned at once on this thread; not defined when no lid can be
    // planned. The vents cut before the lid keep off them, so the locks still find their wall.
    LidSeatPlan plannedSeats() const;
    // Asked at every preview and apply; empty: the working mesh.
    void setCutTarget(std::function<LidCutTarget()> target);

    // State, for the wiring and tests.
    bool seamValid() const { return seamValid_; }
    bool applied() const { return applied_; }
    bool previewRunning() const { return previewRunning_; }
    bool seamAlreadyCut() const { return seamAlreadyCut_; }
    const std::vector<LidLockPreview>& lockPreviews() const { return lockPreviews_; }
    const std::vector<vtkSmartPointer<vtkActor>>& seamActors() const { return seamActors_; }
    const std::vector<LidPolyline>& seamPieces() const { return seamPieces_; }
    double cutWidthMm() const { return cutWidthMm_; }
    bool holdsCommandQueue() const { return queueHold_.isHeld(); }
    // Wait for the running workers (tests); their answers still come through the dispatcher.
    void waitForPreview();
    void waitForCut();

private:
    void onPreviewReady(const std::shared_ptr<LidPreviewPlan>& plan);
    void onSeamCutResult(vtkSmartPointer<vtkPolyData> mesh);
    void publishSeamStatus(const std::string& key);
    void showApplied();
    void publishSeatDefined();
    void publishSeats(const LidSeatPlan& seats);
    void setLockGhostOpacity(double opacity, bool highlight);
    void setLockGhostsVisible(bool visible);
    void removeSeamActors();
    void startSeamCut(vtkPolyData* working);
    void startSolidSplit(vtkPolyData* solid);
    void onSolidSplitResult(std::function<bool()> record);
    void finishGateJob();
    void render();
    vtkPolyData* workingPolyData() const;
    vtkPolyData* planPolyData(const LidCutTarget& target) const;
    vtkPolyData* meshNamed(const std::string& name) const;
    // The target now; refusalKey set when nothing may be planned or cut.
    LidCutTarget currentTarget() const;
    void readEarCentre(LidPreviewPlan& plan) const;

    ShellCutDeps deps_;
    bool subscribed_ = false;
    bool active_ = false;
    std::vector<vtkSmartPointer<vtkActor>> seamActors_;
    std::shared_ptr<std::atomic<bool>> cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::future<void> applyFuture_;
    core::CommandManager::AsyncJobHold queueHold_;
    CutSourceStamp cutSource_;
    LidHingeState hinge_;
    bool seamValid_ = false;
    std::vector<LidPolyline> seamPieces_;
    std::vector<LidPolyline> appliedPieces_;
    double cutWidthMm_ = 0.8;
    std::vector<LidLockPreview> lockPreviews_;
    bool applied_ = false;
    bool seamAlreadyCut_ = false;
    double minCutEdgeMm_ = 25.0;
    std::future<void> previewFuture_;
    bool previewRunning_ = false;
    CutSourceStamp previewSource_;
    HsdLidAutoPreviewRequestedEvent pendingRequest_;
    HsdLidAutoPreviewRequestedEvent lastRequest_;
    bool pendingPreview_ = false;
    std::uint32_t requestCounter_ = 0;
    LidPlanFunction computePlan_;
    std::function<LidCutTarget()> cutTarget_;
    // The target the shown preview was planned for.
    LidCutTarget previewTarget_;

    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::shellfeatures
