/*
 * Runs the limb lengthening step: a cut plate and a gap amount produce a preview that can be
 * committed as an undoable command. Page, arrow drag and mesh events change the values, and
 * rebuildPreview() turns them into a new preview. The costly surface preparation is cached per
 * surface and revision and, given a dispatcher, runs on a pool worker whose result comes back
 * through adoptPreparation(). While a preview is shown the working mesh is hidden, so paths that
 * drop the preview make it visible again. execute() commits a preview only if it was built from
 * the surface as it stands now.
 */
#include "tools/limb/lengthening/LimbLengtheningHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "geometry/limb/LimbLengthening.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/ApplyLimbLengtheningCommand.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/lengthening/LimbLengtheningEvents.h"
#include "ui/panels/LimbPageEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/GizmoReadoutStrategies.h"
#include "viewport/InputEvents.h"
#include "viewport/TranslationDistanceOverlay.h"
#include "workspace/WorkspaceEvents.h"

#include <QThreadPool>

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace fendral::tools::limb {

namespace limb = geometry::limb;

namespace {

constexpr const char* kStepKey = "limb_lengthening";
// Gap in millimetres that activate() and reset() start from.
constexpr double kDefaultAmount = 5.0;

} // namespace

// The preview and the arrows read the scene from deps_, since the parameter has been moved from by
// then. This needs deps_ to be declared ahead of both in the class.
LimbLengtheningHandler::LimbLengtheningHandler(LimbLengtheningHandlerDeps deps)
    : deps_(std::move(deps))
    , preview_(deps_.scene)
    , arrows_(deps_.scene)
{ }

// The flag is lowered first: workers that have not begun return early, and results already posted
// to the dispatcher are dropped without touching this object. Waiting afterwards ensures that no
// worker is still using the dispatcher pointer when the handler is gone.
LimbLengtheningHandler::~LimbLengtheningHandler()
{
    alive_->store(false);
    subscriptions_.clear();
    waitForPreparation();
    if (viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr) {
        // Clears the style's arrows only if they are still this handler's, so arrows registered by
        // someone else stay.
        if (style->limbArrowDrag.arrows[0] == arrows_.upArrow()) {
            style->limbArrowDrag.arrows = {nullptr, nullptr};
        }
    }
}

void LimbLengtheningHandler::subscribeToEvents()
{
    // Dropping the old subscriptions first lets this be called again without handling an event
    // twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(bus, bus->subscribe<workspace::WorkflowStepEnteredEvent>(
                                [this](workspace::WorkflowStepEnteredEvent& e) {
                                    // Entering the step again while it is active keeps the current
                                    // plate height and amount; entering another step ends the
                                    // session.
                                    if (e.stepKey == kStepKey) {
                                        if (!active_) {
                                            activate();
                                        }
                                    } else if (active_) {
                                        deactivate();
                                    }
                                },
                                lifetime));
    // Another active tool suspends the arrows only; the step itself stays active and its preview
    // stays up.
    subscriptions_.add(
        bus, bus->subscribe<core::ActiveToolChangedEvent>(
                 [this](core::ActiveToolChangedEvent& e) { setSuspended(e.toolId != core::ToolNone); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<core::ToolsDeactivatedEvent>(
                                [this](core::ToolsDeactivatedEvent&) {
                                    if (!suspended_) {
                                        return;
                                    }
                                    suspended_ = false;
                                    if (active_) {
                                        refreshArrows();
                                        render();
                                    }
                                },
                                lifetime));
    subscriptions_.add(
        bus, bus->subscribe<ui::LimbLengtheningCutHeightChangedEvent>(
                 [this](ui::LimbLengtheningCutHeightChangedEvent& e) { setCutHeight(e.heightFromBaseMm); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<ui::LimbLengtheningAmountChangedEvent>(
                                [this](ui::LimbLengtheningAmountChangedEvent& e) { setAmount(e.gapMm); }, lifetime));
    subscriptions_.add(bus,
                       bus->subscribe<viewport::LimbLengtheningArrowDragStartedEvent>(
                           [this](viewport::LimbLengtheningArrowDragStartedEvent&) { beginArrowDrag(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<viewport::LimbLengtheningArrowDragEvent>(
                                [this](viewport::LimbLengtheningArrowDragEvent& e) { dragBy(e.distance); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<viewport::LimbLengtheningArrowDragStoppedEvent>(
                                [this](viewport::LimbLengtheningArrowDragStoppedEvent&) { endArrowDrag(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<ui::ApplyLimbLengtheningRequestedEvent>(
                                [this](ui::ApplyLimbLengtheningRequestedEvent&) { execute(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<ui::ResetLimbLengtheningRequestedEvent>(
                                [this](ui::ResetLimbLengtheningRequestedEvent&) { reset(); }, lifetime));
    // The handler also hears its own announceSurfaceReplaced() here, so an apply passes through
    // onWorkingMeshChanged() as well.
    subscriptions_.add(bus, bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
                                [this](DefaultMeshSurfaceReplacedEvent&) { onWorkingMeshChanged(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>(
                                [this](mesh::DefaultMeshLoadedEvent&) { onWorkingMeshChanged(); }, lifetime));
}

// Callers may use polyData of a non-null result without checking it again.
mesh::Mesh* LimbLengtheningHandler::scan() const
{
    mesh::Mesh* working = mesh::workingMesh(deps_.meshModule);
    return working && working->polyData ? working : nullptr;
}

void LimbLengtheningHandler::render()
{
    if (deps_.scene) {
        deps_.scene->render();
    }
}

// Heights are stored as world z but reported from the lowest point: with z from 100 to 900 and the
// plate at 500, the event carries a range of 800 and a cut height of 400.
void LimbLengtheningHandler::publishRange()
{
    if (deps_.bus) {
        deps_.bus->publish(LimbLengtheningRangeEvent{zMax_ - zMin_, cutHeight_ - zMin_, amount_});
    }
}

// Without a scan the handler stays inactive and publishes nothing. Values set before activation
// are overwritten by the defaults.
void LimbLengtheningHandler::activate()
{
    mesh::Mesh* working = scan();
    if (!working) {
        return;
    }
    double bounds[6];
    working->polyData->GetBounds(bounds);
    // VTK orders bounds as x, y, z pairs, so entries 4 and 5 are the lowest and highest z.
    zMin_ = bounds[4];
    zMax_ = bounds[5];
    // baseCutHeight_ is the zero point for drag offsets and the read-out, whereas cutHeight_ is
    // where the plate is now.
    cutHeight_ = baseCutHeight_ = 0.5 * (zMin_ + zMax_);
    amount_ = kDefaultAmount;
    // Must be set before rebuildPreview(), which does nothing while inactive.
    active_ = true;
    publishRange();
    rebuildPreview();
}

// Restores the view to the plain working mesh. prepared_ and cut_ are kept on purpose of reuse:
// entering the step again on an unchanged surface needs no new preparation.
void LimbLengtheningHandler::deactivate()
{
    dragging_ = false;
    hideReadout(true);
    arrows_.hide();
    setRouterArrows(false);
    preview_.clear();
    previewSource_ = nullptr;
    setWorkingMeshVisible(true);
    active_ = false;
    render();
}

void LimbLengtheningHandler::setCutHeight(double heightAboveLowest)
{
    // The inner max keeps the upper limit from falling below 0, as std::clamp requires low <=
    // high. With z from 100 to 900, an input of 950 is limited to 800 and puts the plate at 900.
    cutHeight_ = zMin_ + std::clamp(heightAboveLowest, 0.0, std::max(zMax_ - zMin_, 0.0));
    if (active_) {
        rebuildPreview();
    }
}

void LimbLengtheningHandler::setAmount(double amount)
{
    // Negative input becomes 0, and so does NaN, because its comparison is false.
    amount_ = amount > 0.0 ? amount : 0.0;
    if (active_) {
        rebuildPreview();
    }
}

// Shows the plate at once, then the preview by one of three routes: from the cached preparation,
// from a worker if there is a dispatcher, or by preparing right here. On the worker route the
// plate and arrows already follow the new values, and the preview arrives later through
// adoptPreparation().
void LimbLengtheningHandler::rebuildPreview()
{
    mesh::Mesh* working = active_ ? scan() : nullptr;
    if (!working) {
        return;
    }
    vtkPolyData* surface = working->polyData;
    preview_.showPlate(buildCutPlate(surface, cutHeight_));
    // The pointer alone is not enough: an edit in place keeps the address but raises the
    // modification time.
    const bool prepared = prepared_ && preparedFor_ == surface && preparedRevision_ == surface->GetMTime();
    if (!prepared && deps_.dispatcher) {
        prepareOnWorker(surface);
        refreshArrows();
        render();
        return;
    }
    if (!prepared) {
        prepared_ = limb::prepareLengtheningSurface(surface);
        preparedFor_ = surface;
        preparedRevision_ = surface->GetMTime();
        // The cached cut was made from the earlier prepared surface and must not outlive it.
        cut_ = {};
    }
    showPreparedPreview(surface);
    refreshArrows();
    render();
}

// Needs prepared_ to match the surface. A zero gap is built from the prepared surface directly;
// otherwise the cut is cached by height, so going from 5 to 8 mm at the same height reuses it,
// while moving the plate cuts again.
void LimbLengtheningHandler::showPreparedPreview(vtkPolyData* surface)
{
    setWorkingMeshVisible(false);
    if (amount_ <= 0.0) {
        preview_.showPreview(limb::buildLengthenedPreviewFromPrepared(prepared_, surface, cutHeight_, amount_));
    } else {
        if (cut_.empty() || cut_.requestedHeight != cutHeight_) {
            cut_ = limb::cutLengtheningSurface(prepared_, cutHeight_);
        }
        preview_.showPreview(limb::buildLengthenedPreviewFromCut(cut_, surface, amount_));
    }
    // execute() compares these two with the working mesh to tell whether the preview is still
    // current.
    previewSource_ = surface;
    previewRevision_ = surface->GetMTime();
}

// Starts one preparation for this surface and revision on the global thread pool. Until it is
// adopted, the working mesh is visible and execute() refuses to apply.
void LimbLengtheningHandler::prepareOnWorker(vtkPolyData* surface)
{
    const vtkMTimeType revision = surface->GetMTime();
    if (preparing_ && preparingFor_ == surface && preparingRevision_ == revision) {
        return; // the running preparation serves the values set meanwhile too
    }
    // A preview of an earlier surface must not stay on screen while this one is prepared.
    preview_.showPreview(nullptr);
    previewSource_ = nullptr;
    setWorkingMeshVisible(true);
    preparing_ = true;
    preparingFor_ = surface;
    preparingRevision_ = revision;
    // A newer request raises the number, and adoptPreparation() then ignores the older worker's
    // result.
    const std::uint64_t request = ++preparationRequest_;
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    // The worker gets a deep copy so that it never reads a surface the main thread may be editing.
    snapshot->DeepCopy(surface);
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    std::shared_ptr<std::atomic<int>> running = workersRunning_;
    // Copies of the values, as the members may change while the worker runs; adoptPreparation()
    // compares them with the current ones.
    const double a = cutHeight_;
    const double b = amount_;
    // Counted before the task is queued, so the destructor also waits for a task that has not
    // started.
    running->fetch_add(1);
    // The worker owns the copy and everything made from it, and hands them on by moving: VTK
    // frees a polydata twice when its last two references are released on two threads at once.
    QThreadPool::globalInstance()->start(
        [this, dispatcher, alive, running, snapshot = std::move(snapshot), request, surface, revision, a, b]() mutable {
            if (!alive->load()) {
                // The handler is being destroyed and waits for this worker: nothing to make.
                snapshot = nullptr;
                running->fetch_sub(1);
                return;
            }
            vtkSmartPointer<vtkPolyData> prepared;
            geometry::limb::LengtheningCut cut;
            vtkSmartPointer<vtkPolyData> preview;
            try {
                prepared = limb::prepareLengtheningSurface(snapshot);
                if (b <= 0.0) {
                    preview = limb::buildLengthenedPreviewFromPrepared(prepared, snapshot, a, b);
                } else if (prepared) {
                    cut = limb::cutLengtheningSurface(prepared, a);
                    preview = limb::buildLengthenedPreviewFromCut(cut, snapshot, b);
                }
            } catch (const std::exception&) {
                prepared = nullptr;
                cut = {};
                preview = nullptr;
            }
            snapshot = nullptr;
            // The members are touched only inside the posted call, and only after the flag shows
            // that the handler still exists.
            dispatcher->post([this, alive, request, surface, revision, a, b, prepared = std::move(prepared),
                              cut = std::move(cut), preview = std::move(preview)]() mutable {
                if (alive->load()) {
                    adoptPreparation(request, surface, revision, a, b, std::move(prepared), std::move(cut),
                                     std::move(preview));
                }
            });
            // Lowered after the post, so a count of zero means that no worker will use the
            // dispatcher again.
            running->fetch_sub(1);
        });
}

// Takes over a worker's result if it is the latest request and the surface is unchanged. The
// preparation is worth keeping even when the values have moved on or the step was left; only the
// preview depends on the height and amount.
void LimbLengtheningHandler::adoptPreparation(std::uint64_t request, vtkPolyData* surface, vtkMTimeType revision,
                                              double a, double b, vtkSmartPointer<vtkPolyData> prepared,
                                              geometry::limb::LengtheningCut cut, vtkSmartPointer<vtkPolyData> preview)
{
    if (request != preparationRequest_) {
        return; // a later preparation supersedes this one
    }
    // Cleared ahead of the early returns below, because execute() refuses for as long as it is
    // set.
    preparing_ = false;
    preparingFor_ = nullptr;
    mesh::Mesh* working = scan();
    // The address is compared first: surface is a plain pointer that may no longer be valid, and
    // it is read only once it proves to be the working mesh's current data.
    if (!working || working->polyData.Get() != surface || surface->GetMTime() != revision) {
        // The mesh changed under the worker: what it made belongs to no surface shown now.
        rebuildPreview();
        return;
    }
    if (!prepared) {
        return;
    }
    prepared_ = std::move(prepared);
    preparedFor_ = surface;
    preparedRevision_ = revision;
    cut_ = std::move(cut);
    // With the step left, the preparation stays cached for the next activation and nothing is
    // shown.
    if (!active_) {
        return;
    }
    // Exact comparison is right here, as a and b are unmodified copies of these members.
    if (a == cutHeight_ && b == amount_) {
        setWorkingMeshVisible(false);
        preview_.showPreview(std::move(preview));
        previewSource_ = surface;
        previewRevision_ = revision;
    } else {
        // The slider moved while the worker ran: its values win, the worker's preview is stale.
        showPreparedPreview(surface);
    }
    refreshArrows();
    render();
}

// Blocks by polling every 2 ms. Results posted but not yet delivered are not counted, so the wait
// does not depend on the thread that is waiting.
void LimbLengtheningHandler::waitForPreparation() const
{
    while (workersRunning_->load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Places the arrows from the mesh bounds on first showing and only moves them afterwards. Does
// nothing while inactive or suspended, so callers need not check.
void LimbLengtheningHandler::refreshArrows()
{
    mesh::Mesh* working = active_ && !suspended_ ? scan() : nullptr;
    if (!working) {
        return;
    }
    if (!arrows_.shown()) {
        double bounds[6];
        working->polyData->GetBounds(bounds);
        arrows_.place(bounds, cutHeight_);
        setRouterArrows(true);
    } else {
        arrows_.moveIfShown(cutHeight_);
    }
    if (viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr) {
        // Updated on every refresh, so that the style's drag base follows the plate.
        style->limbArrowDrag.base = {arrows_.arrowX(), arrows_.arrowY(), cutHeight_};
    }
}

void LimbLengtheningHandler::setRouterArrows(bool shown)
{
    viewport::CustomInteractorStyle* style = deps_.interactorStyle ? deps_.interactorStyle() : nullptr;
    if (!style) {
        return;
    }
    if (shown) {
        style->limbArrowDrag.arrows = {arrows_.upArrow(), arrows_.downArrow()};
    } else {
        style->limbArrowDrag.arrows = {nullptr, nullptr};
    }
}

void LimbLengtheningHandler::setSuspended(bool suspended)
{
    if (suspended == suspended_) {
        return;
    }
    // Recorded even while inactive: if the step is entered during another tool, refreshArrows()
    // holds the arrows back until that tool ends.
    suspended_ = suspended;
    if (!active_) {
        return;
    }
    if (suspended) {
        dragging_ = false;
        hideReadout(true);
        arrows_.hide();
        setRouterArrows(false);
    } else {
        refreshArrows();
    }
    render();
}

// Between drags the read-out is hidden but stays attached; leaving or suspending the step detaches
// it too.
void LimbLengtheningHandler::hideReadout(bool detach)
{
    if (!overlay_) {
        return;
    }
    overlay_->hide();
    if (detach) {
        overlay_->detach();
    }
}

void LimbLengtheningHandler::beginArrowDrag()
{
    if (!active_ || !arrows_.shown()) {
        return;
    }
    // Set before the renderer check, so the drag works even when no read-out can be shown.
    dragging_ = true;
    // Offsets count from baseCutHeight_: with the base at 500 and the plate at 512, the drag
    // starts at 12 and the read-out continues from there.
    dragStartOffset_ = cutHeight_ - baseCutHeight_;
    dragAccumulated_ = 0.0;
    dragLastOffset_ = dragStartOffset_;
    snap_.reset(dragStartOffset_);
    vtkRenderer* renderer = deps_.renderer ? deps_.renderer() : nullptr;
    if (!renderer) {
        return;
    }
    if (!overlay_) {
        overlay_ = std::make_unique<viewport::TranslationDistanceOverlay>(
            std::make_unique<viewport::TransientTranslationDistanceStrategy>());
    }
    overlay_->attachToRenderer(renderer);
    const double size = arrows_.arrowSize();
    // Sets the read-out beside the arrows by 0.4 of their size but at least 2: size 10 gives 4,
    // size 3 gives 2.
    const double point[3] = {arrows_.arrowX() + std::max(0.4 * size, 2.0), arrows_.arrowY(), baseCutHeight_};
    const double up[3] = {0.0, 0.0, 1.0};
    overlay_->setAnchor(point, up, std::max(0.3 * size, 4.0));
    overlay_->showValue(2);
    overlay_->addDelta(2, dragStartOffset_);
}

// Adds one drag increment, limits the offset to the model's height and moves the plate by whole
// snapped steps.
void LimbLengtheningHandler::dragBy(double deltaMm)
{
    if (!dragging_ || !active_) {
        return;
    }
    const double lo = zMin_ - baseCutHeight_;
    const double hi = zMax_ - baseCutHeight_;
    const double raw = dragStartOffset_ + dragAccumulated_ + deltaMm;
    const double clamped = std::clamp(raw, lo, hi);
    // Keeps the limited but unsnapped offset. Small movements thus add up until they reach a snap
    // step, and overshoot is forgotten: with a limit of 400, 390 plus 30 stores 400, and a
    // following -5 gives 395 at once.
    dragAccumulated_ = clamped - dragStartOffset_;
    // Limited again, since snapping can land just outside the range.
    const double snapped = std::clamp(snap_.apply(clamped), lo, hi);
    const double step = snapped - dragLastOffset_;
    // An unchanged snapped offset ends here, which spares a preview rebuild for each small mouse
    // move.
    if (std::abs(step) < 1e-9) {
        return;
    }
    dragLastOffset_ = snapped;
    if (overlay_) {
        overlay_->addDelta(2, step);
    }
    // Turns the offset from the base into a height above the lowest point: offset 20, base 500 and
    // lowest z 100 give 420. setCutHeight() publishes nothing, so the range event follows.
    setCutHeight(snapped + baseCutHeight_ - zMin_);
    publishRange();
}

// Nothing is left to commit, as dragBy() has already applied each step.
void LimbLengtheningHandler::endArrowDrag()
{
    dragging_ = false;
    hideReadout(false);
}

void LimbLengtheningHandler::reset()
{
    if (!active_) {
        return;
    }
    dragging_ = false;
    hideReadout(false);
    amount_ = kDefaultAmount;
    // The base moves along with the plate, so the next drag starts again from offset 0.
    cutHeight_ = baseCutHeight_ = 0.5 * (zMin_ + zMax_);
    publishRange();
    rebuildPreview();
}

void LimbLengtheningHandler::onWorkingMeshChanged()
{
    // A preview built from an earlier surface must never be committed: read the new bounds
    // and build it again from the surface as it is now.
    if (!active_ || (!preview_.previewPolyData() && !preparing_)) {
        return;
    }
    mesh::Mesh* working = scan();
    // An empty polydata has inverted bounds, which std::clamp below cannot take.
    if (!working || working->polyData->GetNumberOfPoints() == 0) {
        return;
    }
    double bounds[6];
    working->polyData->GetBounds(bounds);
    zMin_ = bounds[4];
    zMax_ = bounds[5];
    // Keeps the chosen height where the new surface allows it: a plate at 500 on a mesh now ending
    // at 400 moves to 400. The amount is left alone.
    cutHeight_ = std::clamp(cutHeight_, zMin_, zMax_);
    baseCutHeight_ = std::clamp(baseCutHeight_, zMin_, zMax_);
    // Hidden so that refreshArrows() places them afresh from the new bounds instead of just moving
    // them.
    arrows_.hide();
    publishRange();
    rebuildPreview();
}

void LimbLengtheningHandler::finishApply(bool applied, const std::string& statusKey)
{
    if (deps_.bus) {
        deps_.bus->publish(LimbLengtheningApplyFinishedEvent{applied, applied ? amount_ : 0.0, statusKey});
    }
}

// Checks the state in order and answers each failed check with its own status key, then hands the
// preview surface to an undoable command.
void LimbLengtheningHandler::execute()
{
    if (!active_) {
        finishApply(false, "ll_status_no_scan");
        return;
    }
    if (amount_ <= 0.0) {
        finishApply(false, "ll_status_zero_gap");
        return;
    }
    if (preparing_) {
        finishApply(false, "ll_status_preview_pending");
        return;
    }
    vtkPolyData* result = preview_.previewPolyData();
    if (!result || result->GetNumberOfCells() == 0) {
        finishApply(false, "ll_status_nothing_to_apply");
        return;
    }
    mesh::Mesh* working = scan();
    // The surface was swapped or edited since the preview was built. It is rebuilt and the request
    // refused, so the user applies a result made from the current mesh.
    if (!working || working->polyData.Get() != previewSource_ || working->polyData->GetMTime() != previewRevision_) {
        rebuildPreview();
        finishApply(false, "ll_status_preview_rebuilt");
        return;
    }
    if (!deps_.commandManager) {
        return;
    }
    // The smart pointer gives the command its own reference, so the result survives
    // refreshAfterApply() clearing the preview.
    auto command = std::make_unique<mesh::ApplyLimbLengtheningCommand>(this, deps_.meshModule, deps_.scene,
                                                                       vtkSmartPointer<vtkPolyData>(result));
    command->setSurfaceReplaced([this]() { announceSurfaceReplaced(); });
    // Read before the command runs, so the event reports the amount that was previewed even if
    // amount_ changes meanwhile.
    const double applied = amount_;
    if (deps_.commandManager->executeCommand(std::move(command)) && deps_.bus) {
        deps_.bus->publish(LimbLengtheningApplyFinishedEvent{true, applied, ""});
    }
}

void LimbLengtheningHandler::announceSurfaceReplaced()
{
    if (deps_.bus) {
        deps_.bus->publish(DefaultMeshSurfaceReplacedEvent{});
    }
}

// Replaces the preview with the real mesh and reads its new bounds. The base is set to the current
// plate height, so the next drag counts from there. No preview is built here; changing the height
// or amount makes the next one.
void LimbLengtheningHandler::refreshAfterApply()
{
    preview_.clear();
    previewSource_ = nullptr;
    setWorkingMeshVisible(true);
    mesh::Mesh* working = scan();
    if (active_ && working && working->polyData->GetNumberOfPoints() > 0) {
        double bounds[6];
        working->polyData->GetBounds(bounds);
        zMin_ = bounds[4];
        zMax_ = bounds[5];
        cutHeight_ = std::clamp(cutHeight_, zMin_, zMax_);
        baseCutHeight_ = cutHeight_;
        publishRange();
    }
    render();
}

void LimbLengtheningHandler::setWorkingMeshVisible(bool visible)
{
    // Goes past scan() so that the actor can be shown again even if the mesh has no polydata.
    mesh::Mesh* working = mesh::workingMesh(deps_.meshModule);
    if (working && working->actor) {
        working->actor->SetVisibility(visible ? 1 : 0);
    }
}

} // namespace fendral::tools::limb
