/*
 * Previews and cuts the vent holes of a shell. Bus events drive it: a generate request lays out
 * openings on the prepared surface and shows them as actors, and an apply request cuts a copy of
 * the mesh on a worker, which hands its result back through the main thread dispatcher to be
 * committed. Preview and cut share the last parameters, the drawn region loops and the kept skin
 * of the shell. A cut runs only between taking the apply gate and the command manager's hold and
 * giving both back, and each ending of a started cut must do so.
 */
#include "tools/shellfeatures/holes/HsdHoleHandler.h"

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/geometry/Vec3.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/threading/StoppableRun.h"
#include "core/tools/ToolEvents.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/boolean/MeshBooleans.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/crop/CropSpline.h"
#include "tools/cutting/OpeningPreviewActors.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleSeatSamples.h"
#include "tools/shellfeatures/holes/SolidVentCut.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace fendral::tools::shellfeatures {

namespace {

// The cells of each region on the prepared surface, and their union.
struct HoleRegionCells {
    // Entry i belongs to loop i; the layout gets this list beside the union.
    std::vector<HoleCellSet> perRegion;
    HoleCellSet all;
};

// Regions may overlap: cells {1, 2} and {2, 3} stay apart in perRegion and give {1, 2, 3} in the
// union.
HoleRegionCells cellsOfRegions(vtkPolyData* surface, const std::vector<RegionLoop>& loops)
{
    HoleRegionCells cells;
    for (const RegionLoop& loop : loops) {
        HoleCellSet region = regionCellSet(surface, loop);
        // The union is fed first, because the move below empties the region.
        cells.all.insert(region.begin(), region.end());
        cells.perRegion.push_back(std::move(region));
    }
    return cells;
}

// The thickest helmet wall a vent is cut through.
constexpr double kThickestShellWallMm = 12.0;
// How densely a seam planned but not yet cut is sampled as points the vents keep clear of.
constexpr double kPlannedSeamSampleMm = 2.0;

// The surface the layout reads: the prepared mesh, or of a closed solid its outward skin, so
// the vents sit on one skin only and keep off the helmet's edge.
vtkSmartPointer<vtkPolyData> layoutSurfaceOf(const vtkSmartPointer<vtkPolyData>& prepared, bool closedSolid)
{
    // A null preparation is passed on as null and never reaches outwardSkinOf().
    return closedSolid && prepared ? outwardSkinOf(prepared) : prepared;
}

// The cut keeps a tolerance of a twelfth of the smallest hole, but never refines below 1/16 mm.
double holeCutEdgeLength(const HsdHoleParams& params)
{
    // A smallest radius of 1.5 mm gives 0.125 mm; under 0.75 mm the floor of 0.0625 mm takes over.
    const double step = params.minRadiusMm / 12.0;
    return step > 0.0625 ? step : 0.0625;
}

} // namespace

HsdHoleHandler::HsdHoleHandler(HsdHoleHandlerDeps deps)
    : deps_(std::move(deps))
    , prepareSurface_(triangulateWithNormals)
    , layoutHoles_(computeHoleLayout)
    , drawn_(MarkerLoopRegionsDeps{deps_.bus, deps_.meshModule, deps_.view, deps_.commandManager, deps_.renderer,
                                   deps_.setGrabbedMarker},
             MarkerLoopRegionsOwner{
                 "hel_hole_hint_closed", "hel_hole_hint_added", "hel_hole_hint_updated", "hel_hole_hint_enable_mode",
                 [this](int count, int editing) {
                     core::publishOn(deps_.bus, HsdHoleRegionListChangedEvent{count, editing});
                 },
                 [this](bool closed, bool) { core::publishOn(deps_.bus, HsdHoleRegionLoopStateChangedEvent{closed}); },
                 [this]() {
                     // Edits of the drawn regions refresh a preview that is on show, with the
                     // parameters of the last request; they never bring one up by themselves.
                     if (previewShown_) {
                         generatePreview(params_);
                     }
                 },
                 false})
{ }

// The order matters: alive_ goes false first, so results already posted to the main thread do
// nothing, then the worker is told to stop and waited for, since its task holds this handler's
// address. The hold and the gate are given up only once no cut is running.
HsdHoleHandler::~HsdHoleHandler()
{
    alive_->store(false);
    cancelFlag_->store(true);
    waitForCut();
    hold_.release();
    if (deps_.gate) {
        deps_.gate->forget(this);
    }
    subscriptions_.clear();
}

void HsdHoleHandler::waitForCut()
{
    // Before the first cut the future is not valid, and waiting on it would be undefined
    // behaviour.
    if (cutTask_.valid()) {
        cutTask_.wait();
    }
}

void HsdHoleHandler::setLayoutFunctions(HoleSurfacePreparation prepare, HoleLayoutFunction layout)
{
    prepareSurface_ = std::move(prepare);
    layoutHoles_ = std::move(layout);
    keptSkin_ = KeptSkinLocator{}; // made on the skin of the preparation replaced
}

void HsdHoleHandler::subscribeToEvents()
{
    // Registering again replaces the earlier subscriptions.
    subscriptions_.clear();
    // Without a bus subscribed_ is not set, so the next activate() tries again.
    if (!deps_.bus) {
        return;
    }
    subscribed_ = true;
    // Seats defined here take precedence: generatePreview() asks for the lid's planned seats only
    // while seatsDefined_ is false.
    subscriptions_.listen<volume::HsdLidSeatDefinedEvent>(deps_.bus, [this](volume::HsdLidSeatDefinedEvent& e) {
        LidSeatPlan seats = lidSeatPlanOf(e);
        seatsDefined_ = seats.defined;
        seatLocks_ = std::move(seats.locks);
        seatSeamLines_ = std::move(seats.seamLines);
    });
    subscriptions_.listen<HsdHoleGenerateRequestedEvent>(deps_.bus, [this](HsdHoleGenerateRequestedEvent& e) {
        HsdHoleParams params;
        params.minRadiusMm = e.minRadiusMm;
        params.maxRadiusMm = e.maxRadiusMm;
        params.falloffMm = e.falloffMm;
        params.bridgeGapMm = e.bridgeGapMm;
        params.borderOffsetMm = e.borderOffsetMm;
        params.shapeSides = e.shapeSides;
        // Any mode other than 1 falls back to 0.
        params.patternMode = e.patternMode == 1 ? 1 : 0;
        generatePreview(params);
    });
    subscriptions_.listen<HsdHoleApplyRequestedEvent>(deps_.bus, [this](HsdHoleApplyRequestedEvent&) { applyHoles(); });
    subscriptions_.listen<HsdHoleCancelRequestedEvent>(deps_.bus,
                                                       [this](HsdHoleCancelRequestedEvent&) { cancelCut(); });
    subscriptions_.listen<core::BackgroundTaskCancelRequestedEvent>(
        deps_.bus, [this](core::BackgroundTaskCancelRequestedEvent&) { cancelCut(); });
    subscriptions_.listen<HsdHoleClearRequestedEvent>(deps_.bus, [this](HsdHoleClearRequestedEvent&) {
        clearRegions();
        clearPreview();
    });
    subscriptions_.listen<HsdHoleRegionActivateRequestedEvent>(deps_.bus, [this](HsdHoleRegionActivateRequestedEvent&) {
        clearRegions();
        drawn_.setMode(true);
        // The ActiveToolChangedEvent listener below receives this too; it lets this tool id pass,
        // so the mode just set stays on.
        core::publishOn(deps_.bus, core::ActiveToolChangedEvent{core::ToolHsdHoleRegion});
        hint("hel_hole_hint_draw", 4000);
        render();
    });
    subscriptions_.listen<HsdHoleRegionDeactivateRequestedEvent>(
        deps_.bus, [this](HsdHoleRegionDeactivateRequestedEvent&) { drawn_.exitMode(); });
    subscriptions_.listen<viewport::HsdHoleRegionClickedEvent>(
        deps_.bus, [this](viewport::HsdHoleRegionClickedEvent& e) { onRegionClicked(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::HsdHoleRegionGrabProbeEvent>(
        deps_.bus, [this](viewport::HsdHoleRegionGrabProbeEvent& e) { drawn_.onGrabProbe(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::HsdHoleRegionHoverEvent>(
        deps_.bus, [this](viewport::HsdHoleRegionHoverEvent& e) { updateClosingPreview(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::HsdHoleRegionMarkerDragEvent>(
        deps_.bus, [this](viewport::HsdHoleRegionMarkerDragEvent& e) { dragMarker(e.index, e.x, e.y); });
    subscriptions_.listen<viewport::HsdHoleRegionMarkerDragEndEvent>(
        deps_.bus, [this](viewport::HsdHoleRegionMarkerDragEndEvent& e) { releaseMarker(e.index); });
    subscriptions_.listen<HsdHoleRegionFinishRequestedEvent>(
        deps_.bus, [this](HsdHoleRegionFinishRequestedEvent&) { finishRegion(); });
    subscriptions_.listen<HsdHoleRegionEditRequestedEvent>(
        deps_.bus, [this](HsdHoleRegionEditRequestedEvent& e) { editRegion(e.index); });
    subscriptions_.listen<HsdHoleRegionDeleteRequestedEvent>(
        deps_.bus, [this](HsdHoleRegionDeleteRequestedEvent& e) { deleteRegion(e.index); });
    // Regions belong to the step they were drawn in and are dropped when it changes.
    subscriptions_.listen<mesh::workspaceStepChangedEvent>(deps_.bus, [this](mesh::workspaceStepChangedEvent&) {
        if (drawn_.anything()) {
            exitRegionMode();
            clearRegions();
        }
    });
    subscriptions_.listen<core::ActiveToolChangedEvent>(deps_.bus, [this](core::ActiveToolChangedEvent& e) {
        // Only a switch to another real tool ends the drawing; ToolNone leaves the mode and the
        // loops as they are.
        if (drawn_.mode() && e.toolId != core::ToolHsdHoleRegion && e.toolId != core::ToolNone) {
            drawn_.setMode(false);
            clearRegions();
        }
    });
}

void HsdHoleHandler::activate()
{
    active_ = true;
    removePreviewActors();
    if (!subscribed_) {
        subscribeToEvents();
    }
}

// Lets go of everything drawn or previewed, but keeps the subscriptions and the lid seats and does
// not raise the cancel flag, so a running cut goes on.
void HsdHoleHandler::deactivate()
{
    active_ = false;
    if (drawn_.mode()) {
        exitRegionMode();
    }
    clearRegions();
    clearPreview();
    keptSkin_ = KeptSkinLocator{}; // its copy of the skin is let go with the step
}

// Asks for the target anew at each call and finds its mesh by name. On failure it returns null and
// sets refusalKey, the target's own refusal coming before a missing mesh; on success refusalKey is
// left untouched. The mesh keeps ownership of the returned polydata, so a worker needs a copy.
vtkPolyData* HsdHoleHandler::ventPolyData(VentCutTarget& target, std::string& refusalKey) const
{
    target = deps_.ventTarget ? deps_.ventTarget() : VentCutTarget{};
    if (!target.refusalKey.empty()) {
        refusalKey = target.refusalKey;
        return nullptr;
    }
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* mesh = meshes ? meshes->getMesh(target.meshName) : nullptr;
    if (!mesh || !mesh->polyData) {
        refusalKey = "hsd_hole_status_no_mesh";
        return nullptr;
    }
    return mesh->polyData.Get();
}

void HsdHoleHandler::hint(const char* key, int durationMs)
{
    core::publishOn(deps_.bus, ui::OverlayHintRequestedEvent{core::Lang::s(key).toStdString(), durationMs});
}

void HsdHoleHandler::render()
{
    if (deps_.view) {
        deps_.view->render();
    }
}

// The list and the flag are reset even without a view. With previewShown_ false, edits of the
// regions no longer lay the holes out again.
void HsdHoleHandler::removePreviewActors()
{
    if (deps_.view) {
        for (const vtkSmartPointer<vtkActor>& actor : previewActors_) {
            deps_.view->removeProp(actor);
        }
    }
    previewActors_.clear();
    previewShown_ = false;
}

// Also makes the gate forget this handler. generatePreview() calls removePreviewActors() alone,
// which leaves the gate untouched.
void HsdHoleHandler::clearPreview()
{
    if (deps_.gate) {
        deps_.gate->forget(this);
    }
    removePreviewActors();
    render();
}

// Lays the holes out in a fixed order: region check, target mesh, points to keep clear of,
// prepared surface, region cells, layout, then the filter for closed solids. Each way out
// publishes one HsdHolePreviewReadyEvent. The parameters are stored first because applyHoles() and
// the refresh after a region edit take them from params_.
void HsdHoleHandler::generatePreview(const HsdHoleParams& params)
{
    params_ = params;
    const std::vector<RegionLoop> loops = collectRegionLoops();
    const char* successKey = "hsd_hole_status_preview_ready";
    // In drawing mode without a finished loop there are two cases: a loop that was begun must be
    // closed first, while an untouched selection means the whole surface, told by a message of its
    // own.
    if (drawn_.mode() && loops.empty()) {
        if (!isRegionSelectionEmpty()) {
            core::publishOn(deps_.bus, HsdHolePreviewReadyEvent{false, 0, "hsd_hole_status_close_region"});
            return;
        }
        successKey = "hsd_hole_status_preview_whole";
    }
    VentCutTarget target;
    std::string refusal;
    vtkPolyData* working = ventPolyData(target, refusal);
    if (!working) {
        core::publishOn(deps_.bus, HsdHolePreviewReadyEvent{false, 0, refusal});
        return;
    }
    // The refusals above leave the earlier preview standing; from here on it is gone, even if the
    // regions turn out to hold no cells.
    removePreviewActors();
    std::vector<LidLockPlacement> seats = seatLocks_;
    std::vector<LidPolyline> plannedSeam;
    // Seats come from the event if it defined them, else from the lid's plan, else there are none.
    // Only planned seats bring seam lines along.
    if (!seatsDefined_) {
        LidSeatPlan planned = deps_.plannedLidSeats ? deps_.plannedLidSeats() : LidSeatPlan{};
        if (planned.defined) {
            seats = std::move(planned.locks);
            plannedSeam = std::move(planned.seamLines);
        } else {
            seats.clear();
        }
    }
    // Assigned, not appended: a refresh comes in with params_ itself, which still carries the
    // points of the last run.
    params_.seatSamplePoints =
        seats.empty() ? std::vector<std::array<double, 3>>{} : lockSeatSamplePoints(working, seats);
    // A seam not cut yet is no open edge the layout keeps its border offset from: its points are.
    for (const LidPolyline& line : plannedSeam) {
        // Written as k + 1 < size so that an empty line does not wrap around below zero.
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            const double length = core::distance(line[k], line[k + 1]);
            // A 5 mm segment gives ceil(2.5) = 3 steps, with points at 0, 1.67 and 3.33 mm; its
            // end is the start of the next segment. The minimum of 1 keeps a segment of no length
            // from dividing by zero.
            const int steps = std::max(1, static_cast<int>(std::ceil(length / kPlannedSeamSampleMm)));
            for (int step = 0; step < steps; ++step) {
                params_.seatSamplePoints.push_back(line[k] + (line[k + 1] - line[k]) * (double(step) / steps));
            }
        }
        // The steps leave out each segment's end, so the last point of the line is added here; a
        // line of one point is sampled by this alone.
        if (!line.empty()) {
            params_.seatSamplePoints.push_back(line.back());
        }
    }

    // Preparing the shell is repeated only when the shell differs from the kept one, so changing
    // radii or regions reuses the surface.
    if (!keptIsOf(working)) {
        keptSkin_ = KeptSkinLocator{}; // the earlier shell's goes before the new one is prepared
        const bool closed = mesh::isWatertight(working);
        vtkSmartPointer<vtkPolyData> prepared =
            layoutSurfaceOf(prepareSurface_ ? prepareSurface_(working) : nullptr, closed);
        keptSkin_.shell = mesh::locatorStampOf(working);
        keptSkin_.shellAlive = working;
        keptSkin_.closedSolid = closed;
        keptSkin_.surface = std::move(prepared);
        ++shellPreparationsBuilt_;
    }
    const bool closedSolid = keptSkin_.closedSolid;
    const vtkSmartPointer<vtkPolyData> surface = keptSkin_.surface;
    const HoleRegionCells cells = cellsOfRegions(surface, loops);
    // Loops that catch no cell are reported as such, apart from a layout that finds no room for a
    // hole.
    if (!loops.empty() && cells.all.empty()) {
        render();
        core::publishOn(deps_.bus, HsdHolePreviewReadyEvent{false, 0, "hsd_hole_status_region_empty"});
        return;
    }
    // Without loops the layout gets a null set, not an empty one, which tells no restriction from
    // a region without cells.
    std::vector<PatternPoint> openings =
        layoutHoles_ && surface ? layoutHoles_(surface, params_, loops.empty() ? nullptr : &cells.all, cells.perRegion)
                                : std::vector<PatternPoint>{};
    // The worker applies the same filter with the same wall limit, so the holes shown and the
    // holes cut go through the same steps.
    if (closedSolid && surface) {
        openings = ventsClearOfTheirSkin(*skinLocatorFor(working, surface), std::move(openings), kThickestShellWallMm);
    }

    previewActors_ = buildOpeningPreviewActors(openings, params_.maxRadiusMm, params_.shapeSides);
    if (deps_.view) {
        for (const vtkSmartPointer<vtkActor>& actor : previewActors_) {
            deps_.view->addProp(actor);
        }
    }
    // Set even if the layout gave no opening, so that a later change of the regions lays the holes
    // out again.
    previewShown_ = true;
    render();
    core::publishOn(deps_.bus, HsdHolePreviewReadyEvent{true, static_cast<int>(openings.size()), successKey});
}

// Both the object and its stamp must match: the same polydata with another stamp counts as another
// shell. A null shell never matches.
bool HsdHoleHandler::keptIsOf(vtkPolyData* shell) const
{
    return shell && keptSkin_.shellAlive.Get() == shell && keptSkin_.shell == mesh::locatorStampOf(shell);
}

// Null for another shell, and also for the kept shell as long as no locator has been built on it.
std::shared_ptr<const VentSkinLocator> HsdHoleHandler::keptSkinLocator(vtkPolyData* shell) const
{
    return keptIsOf(shell) ? keptSkin_.locator : nullptr;
}

// Builds the locator on first need and keeps it beside the surface. Called from generatePreview(),
// the kept shell already matches, so only the locator is added and the surface stays.
std::shared_ptr<const VentSkinLocator> HsdHoleHandler::skinLocatorFor(vtkPolyData* shell, vtkPolyData* skin)
{
    if (std::shared_ptr<const VentSkinLocator> kept = keptSkinLocator(shell)) {
        return kept;
    }
    if (!keptIsOf(shell)) {
        keptSkin_ = KeptSkinLocator{}; // the earlier shell's goes before the new one is built
        keptSkin_.shell = mesh::locatorStampOf(shell);
        keptSkin_.shellAlive = shell;
    }
    // Shared because a running cut holds on to it as well: resetting keptSkin_ during the cut does
    // not take it from the worker.
    keptSkin_.locator = std::make_shared<const VentSkinLocator>(skin);
    ++skinLocatorsBuilt_;
    return keptSkin_.locator;
}

// Checks what can be refused cheaply first, then takes the gate, then the hold, and only then
// starts the worker. A return before the gate is taken owes it nothing; any later one must end in
// finishGateJob().
void HsdHoleHandler::applyHoles()
{
    if (drawn_.mode() && drawn_.regions().empty() && !drawn_.loopClosed() && !isRegionSelectionEmpty()) {
        core::publishOn(deps_.bus, HsdHoleApplyFinishedEvent{false, "hsd_hole_status_close_region"});
        return;
    }
    VentCutTarget target;
    std::string refusal;
    vtkPolyData* working = ventPolyData(target, refusal);
    if (!working) {
        core::publishOn(deps_.bus, HsdHoleApplyFinishedEvent{false, refusal});
        return;
    }
    if (!deps_.gate || !deps_.dispatcher || !deps_.commandManager) {
        core::publishOn(deps_.bus, HsdHoleApplyFinishedEvent{false, "hsd_hole_status_cut_failed"});
        return;
    }
    const auto busy = [this](const std::string& label) { core::publishOn(deps_.bus, HsdHoleApplyBlockedEvent{label}); };
    // If another job has the gate, busy reports its label and this attempt ends. The retry handed
    // over enters applyHoles() from the top, so the regions, the target and the mesh are read
    // afresh, and it is bound to alive_ in case the handler is gone by then.
    if (!deps_.gate->tryBegin(this, kGateLabel, whileAlive(alive_, [this]() { applyHoles(); }), busy, alive_)) {
        return;
    }
    hold_.release();
    hold_ = core::CommandManager::AsyncJobHold::tryAcquire(*deps_.commandManager);
    // The gate is already taken here, so it has to be given back or the jobs behind it would keep
    // waiting.
    if (!hold_) {
        core::publishOn(deps_.bus, core::HistoryMutationRejectedEvent{kOperationName, ""});
        finishGateJob();
        return;
    }
    // Stored only once gate and hold are both taken, so an attempt that is turned away leaves
    // cutTarget_ alone.
    cutTarget_ = std::move(target);
    startHoleCut(working, mesh::isWatertight(working));
}

void HsdHoleHandler::cancelCut()
{
    // The hold marks a cut in progress. The general cancel request also arrives for other tasks,
    // and without a hold it is ignored. Only the flag is raised here; the outcome is still
    // reported by onHoleCutFinished().
    if (hold_.isHeld()) {
        cancelFlag_->store(true);
    }
}

// Takes everything the worker needs on the calling thread: a deep copy of the mesh, the
// parameters, the loops and the functions. The worker itself reads no member, and this is used
// only in the closure it posts back to the main thread.
void HsdHoleHandler::startHoleCut(vtkPolyData* polyData, bool closedSolid)
{
    vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(polyData);
    // Remembers which mesh the copy was taken from, so the result can be refused if that mesh has
    // changed by the time the cut ends.
    cutSource_.take(polyData);
    const HsdHoleParams params = params_;
    std::vector<RegionLoop> loops = collectRegionLoops();
    const bool hasLoops = !loops.empty();
    core::publishOn(deps_.bus, HsdHoleApplyStartedEvent{});
    // Each run gets a flag of its own, shared with its worker, so a stop meant for an earlier run
    // cannot end this one.
    cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
    // The earlier task posts its result as its last act, so usually little is left to wait for.
    waitForCut();

    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    core::EventBus* bus = deps_.bus;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    const std::shared_ptr<std::atomic<bool>> cancel = cancelFlag_;
    const HoleSurfacePreparation prepare = prepareSurface_;
    const HoleLayoutFunction layout = layoutHoles_;
    const std::function<void(vtkPolyData*)> measure = cutTarget_.measureOnWorker;
    // The previews' fold locator, when they were for this shell as it is: the worker asks it
    // the same questions on its copy's skin, whose points are the same, instead of building one.
    const std::shared_ptr<const VentSkinLocator> keptSkin = closedSolid ? keptSkinLocator(polyData) : nullptr;
    // The copies are the task's alone and the cut comes back alone: VTK frees a polydata twice
    // when its last two references are released on two threads at once.
    cutTask_ = std::async(std::launch::async, [this, alive, cancel, dispatcher, bus, copy = std::move(copy), params,
                                               loops = std::move(loops), hasLoops, prepare, layout, measure,
                                               closedSolid, keptSkin]() mutable {
        // Progress is published on the main thread, and not at all once the handler is gone.
        const auto report = [alive, dispatcher, bus](int percent) {
            dispatcher->post([alive, bus, percent]() {
                if (alive->load() && bus) {
                    bus->publish(HsdHoleApplyProgressEvent{percent});
                }
            });
        };
        vtkSmartPointer<vtkPolyData> result;
        int holesCut = 0;
        int holesLeftOut = 0;
        try {
            report(10);
            // The preparation (normals made consistent and outward) and the layout look at no
            // stop: they run on a thread of their own, on the copy and the loops handed over to
            // it alone, and a stop is answered at once.
            struct Layout {
                vtkSmartPointer<vtkPolyData> copy;
                std::vector<RegionLoop> loops;
                vtkSmartPointer<vtkPolyData> surface;
                std::vector<PatternPoint> openings;
            };
            // Owned jointly with the laying thread: after a stop this task moves on while that
            // thread may still be working on the data.
            auto laid = std::make_shared<Layout>();
            laid->copy = std::move(copy);
            laid->loops = std::move(loops);
            const bool laidOut = core::runUnlessCancelled(
                [laid, prepare, layout, params, hasLoops, closedSolid, keptSkin] {
                    laid->surface = prepare ? prepare(laid->copy) : nullptr;
                    // The unprepared copy is dropped as soon as the surface exists, on the thread
                    // that alone uses it.
                    laid->copy = nullptr;
                    const vtkSmartPointer<vtkPolyData> skin = layoutSurfaceOf(laid->surface, closedSolid);
                    const HoleRegionCells cells =
                        hasLoops && skin ? cellsOfRegions(skin, laid->loops) : HoleRegionCells{};
                    if (layout && skin) {
                        laid->openings = layout(skin, params, hasLoops ? &cells.all : nullptr, cells.perRegion);
                        // keptSkin is null if no preview was made of this very shell; the second
                        // form then works from the skin itself.
                        if (closedSolid) {
                            laid->openings =
                                keptSkin
                                    ? ventsClearOfTheirSkin(*keptSkin, std::move(laid->openings), kThickestShellWallMm)
                                    : ventsClearOfTheirSkin(skin, std::move(laid->openings), kThickestShellWallMm);
                        }
                    }
                    laid->loops.clear();
                },
                cancel.get());
            // Taken only when the laying has finished. After a stop the other thread may still be
            // writing to it, so the fields are not touched; the null surface leaves openings empty
            // and the cut below is skipped.
            const vtkSmartPointer<vtkPolyData> surface =
                laidOut && !cancel->load() ? std::move(laid->surface) : vtkSmartPointer<vtkPolyData>();
            const std::vector<PatternPoint> openings =
                surface ? std::move(laid->openings) : std::vector<PatternPoint>{};
            laid = nullptr;
            report(40);
            if (!cancel->load() && !openings.empty()) {
                // The mean of the two limits: 2 mm and 4 mm give 3 mm.
                const double radius = (params.minRadiusMm + params.maxRadiusMm) / 2.0;
                // The cut fills the range from 40 to 100: halfway through it reports 40 + 300 / 10
                // = 70.
                const auto cutProgress = [report](int percent) { report(40 + (6 * percent) / 10); };
                // Only the cut through a solid can report vents left out; on an open shell each
                // opening counts as cut.
                if (closedSolid) {
                    SolidVentCut vented =
                        cutVentsThroughSolid(surface, openings, radius, holeCutEdgeLength(params), params.shapeSides,
                                             kThickestShellWallMm, cutProgress, cancel.get());
                    result = std::move(vented.solid);
                    holesCut = vented.ventsCut;
                    holesLeftOut = vented.ventsLeftOut;
                } else {
                    result = PatternCuttingService::cut(surface, openings, radius, radius, holeCutEdgeLength(params),
                                                        params.shapeSides, cutProgress, cancel.get());
                    holesCut = static_cast<int>(openings.size());
                }
            }
            // Runs here to keep the main thread free. If it throws, the result is dropped like
            // that of a failed cut.
            if (result && measure && !cancel->load()) {
                measure(result);
            }
        } catch (const std::exception&) {
            // A null result is how a failure reaches the main thread, where it is told as a failed
            // cut unless the run was cancelled.
            result = nullptr;
        }
        copy = nullptr;
        loops.clear();
        if (cancel->load()) {
            result = nullptr;
        }
        // The flag is read again on the main thread, so a stop requested after the worker has
        // finished still discards the result. alive is checked before any member is touched.
        dispatcher->post([this, alive, cancel, result = std::move(result), holesCut, holesLeftOut]() {
            if (alive->load()) {
                onHoleCutFinished(cancel->load() ? vtkSmartPointer<vtkPolyData>() : result, cancel->load(), holesCut,
                                  holesLeftOut);
            }
        });
    });
}

// Called last on each path, after the events and the resets, because the next job may start at
// once and may be this handler's own retry.
void HsdHoleHandler::finishGateJob()
{
    if (deps_.gate) {
        deps_.gate->finishAndRunNext(this);
    }
}

// Ends a cut on the main thread in one of three ways: cancelled, not committed or recorded. Each
// publishes one HsdHoleApplyFinishedEvent and then frees the gate; only a recorded cut clears the
// regions, the preview and the kept skin.
void HsdHoleHandler::onHoleCutFinished(vtkSmartPointer<vtkPolyData> result, bool cancelled, int holesCut,
                                       int holesLeftOut)
{
    // Goes first, so that neither the commit nor the listeners of the finished event meet the hold
    // still taken.
    hold_.release();
    // Regions and preview stay when the cut is not committed, so the user can try again.
    const VentCutTarget target = std::move(cutTarget_);
    cutTarget_ = VentCutTarget{};
    if (cancelled) {
        HsdHoleApplyFinishedEvent stopped{false, "hsd_hole_status_cancelled"};
        stopped.cancelled = true;
        core::publishOn(deps_.bus, stopped);
        finishGateJob();
        return;
    }
    ShellCutCommit commit = ShellCutCommit::NoResult;
    // A target without a commit of its own goes through the shared shell commit; one with its own
    // is checked here. If it has no result, commit stays NoResult.
    if (!target.commit) {
        commit = commitShellCut(deps_, cutSource_, std::move(result));
    } else if (result) {
        // Looked up again by name, since the mesh may have been replaced or removed during the
        // cut. The source is compared before target.commit() runs, so a cut made from an outdated
        // mesh is never handed to it.
        mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
        mesh::Mesh* now = meshes ? meshes->getMesh(target.meshName) : nullptr;
        commit = !cutSource_.matches(now ? now->polyData.Get() : nullptr) ? ShellCutCommit::SourceChanged
                 : target.commit(std::move(result))                       ? ShellCutCommit::Recorded
                                                                          : ShellCutCommit::Refused;
    }
    // Only a changed source has a message of its own; no result and a refused commit both read as
    // a failed cut.
    if (commit != ShellCutCommit::Recorded) {
        core::publishOn(deps_.bus, HsdHoleApplyFinishedEvent{false, commit == ShellCutCommit::SourceChanged
                                                                        ? "hsd_hole_status_mesh_changed"
                                                                        : "hsd_hole_status_cut_failed"});
        finishGateJob();
        return;
    }
    clearRegions();
    clearPreview();
    keptSkin_ = KeptSkinLocator{}; // its shell is cut: no preview will ask for it again
    // With 38 vents cut and 2 left out the message with the counts is chosen; the numbers travel
    // in the event's fields.
    HsdHoleApplyFinishedEvent applied{true, holesLeftOut > 0 ? "hsd_hole_status_applied_left_out_fmt"
                                                             : "hsd_hole_status_applied"};
    applied.holesCut = holesCut;
    applied.holesLeftOut = holesLeftOut;
    core::publishOn(deps_.bus, applied);
    finishGateJob();
}

} // namespace fendral::tools::shellfeatures
