/*
 * Runs three local brush tools on one shared stroke frame. Paint start takes a snapshot of the
 * working mesh and a private copy of its surface. Each mouse move is picked on the displayed
 * surface and becomes a dab, computed on the copy in a background task; the task yields a function
 * that the GUI thread runs to write the change onto the displayed surface. Moves that arrive while
 * a dab runs collapse into the latest one. Paint end takes in what is left, lets the tool finish
 * its result and offers the whole stroke to the history as one undo step.
 */
#include "tools/brushes/LocalBrushTools.h"

#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/PickLocators.h"
#include "tools/MeshEditEvents.h"
#include "tools/overlays/LocalInflateHeatmapOverlay.h"
#include "tools/overlays/LocalRemeshHeatmapOverlay.h"
#include "tools/overlays/LocalSmoothHeatmapOverlay.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"

#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools {

namespace brushes = geometry::brushes;

namespace sculpt = geometry::sculpt;

namespace {

// At 40 ms a stroke is redrawn at most about 25 times a second, however fast the dabs come in.
constexpr auto kBrushRefreshInterval = std::chrono::milliseconds(40);

// One whole stroke of a local brush: the working mesh before the stroke, and after it once
// undone. Undo and redo install copies, so the snapshots are never live themselves.
class LocalBrushStrokeCommand : public core::ICommand {
public:
    LocalBrushStrokeCommand(const char* name, mesh::IMeshModule* module, mesh::ISceneView* scene, core::EventBus* bus,
                            std::shared_ptr<mesh::Mesh> before)
        : name_(name)
        , module_(module)
        , scene_(scene)
        , bus_(bus)
        , before_(std::move(before))
    { }

    // Empty because the stroke is already on the working mesh when commitStroke hands the command
    // to the history.
    void execute() override { }
    void undo() override
    {
        mesh::Mesh* live = liveMesh();
        if (!before_ || !live) {
            return;
        }
        // The state to redo is taken from the live mesh at each undo, and before install, which
        // removes that mesh. Until a first undo there is nothing to redo, and redo does nothing.
        after_ = std::make_shared<mesh::Mesh>(*live);
        install(*before_);
    }
    void redo() override
    {
        if (after_ && liveMesh()) {
            install(*after_);
        }
    }
    std::string name() const override { return name_; }

private:
    // Looked up on every use, because install replaces the mesh and a kept pointer would point at
    // the removed one. Null when the module, its handler or the mesh is absent.
    mesh::Mesh* liveMesh() const
    {
        mesh::MeshHandler* handler = module_ ? module_->meshHandler() : nullptr;
        return handler ? handler->getMesh("default") : nullptr;
    }

    // Both callers have found a live mesh first, which proves that module_ and its handler exist.
    // The old actor leaves the scene before removeMesh, while the mesh that holds it is still
    // there.
    void install(const mesh::Mesh& snapshot)
    {
        mesh::MeshHandler* handler = module_->meshHandler();
        if (mesh::Mesh* live = liveMesh(); live && scene_) {
            scene_->removeProp(live->actor);
        }
        handler->removeMesh("default");
        handler->setMesh("default", snapshot);
        if (mesh::Mesh* installed = liveMesh(); installed && scene_) {
            scene_->addProp(installed->actor);
            scene_->render();
        }
        if (bus_) {
            // Brings the brush tools back through subscribeCommon, so that they fetch the new mesh
            // and drop what they remember of the old one.
            bus_->publish(mesh::SculptSetTargetMeshEvent{});
        }
    }

    std::string name_;
    mesh::IMeshModule* module_;
    mesh::ISceneView* scene_;
    core::EventBus* bus_;
    std::shared_ptr<mesh::Mesh> before_;
    std::shared_ptr<mesh::Mesh> after_;
};

void applyMovedPoints(vtkPolyData* displayed, const std::vector<brushes::MovedPoint>& moves)
{
    vtkPoints* points = displayed ? displayed->GetPoints() : nullptr;
    if (!points) {
        return;
    }
    for (const brushes::MovedPoint& move : moves) {
        // A move whose id lies outside the displayed points is skipped.
        if (move.id >= 0 && move.id < points->GetNumberOfPoints()) {
            points->SetPoint(move.id, move.position.data());
        }
    }
    // SetPoint does not raise the modification time itself; without these two calls the mapper
    // would go on drawing the old positions.
    points->Modified();
    displayed->Modified();
}

} // namespace

// ---- stroke frame ----------------------------------------------------------------------

LocalBrushStrokeTool::LocalBrushStrokeTool(MeasureToolDeps deps, const char* commandName, float brushSize,
                                           double strength)
    : deps_(std::move(deps))
    , brush_(brushSize, strength)
    , commandName_(commandName)
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
    brush_.type = sculpt::Brush::Smooth;
    brush_.x1 = 0.0;
    brush_.x2 = 1.0;
    brush_.k = 1.0;
}

// The flag is lowered first, so a takeResult still waiting in the dispatcher's queue does nothing.
// The queued function shares ownership of the flag, which therefore outlives the tool.
LocalBrushStrokeTool::~LocalBrushStrokeTool()
{
    *alive_ = false;
    if (job_.valid()) {
        job_.wait();
    }
    subscriptions_.clear();
}

// Three events announce a new or replaced working surface. For each one the tool's own reset runs
// first, then the target is fetched again. Undo and redo of a stroke arrive as the third.
void LocalBrushStrokeTool::subscribeCommon(core::EventBus* bus, std::function<void()> onMeshChanged)
{
    subscriptions_.add(
        bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>([this, onMeshChanged](mesh::DefaultMeshLoadedEvent&) {
            onMeshChanged();
            refreshTarget();
        }));
    subscriptions_.add(
        bus, bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this, onMeshChanged](DefaultMeshSurfaceReplacedEvent&) {
            onMeshChanged();
            refreshTarget();
        }));
    subscriptions_.add(
        bus, bus->subscribe<mesh::SculptSetTargetMeshEvent>([this, onMeshChanged](mesh::SculptSetTargetMeshEvent&) {
            onMeshChanged();
            refreshTarget();
        }));
}

void LocalBrushStrokeTool::refreshTarget()
{
    target_ = deps_.workingMesh();
}

void LocalBrushStrokeTool::activate()
{
    active_ = true;
    refreshTarget();
}

// Waits for the computation alone: the result stays in readyResult_ and jobBusy_ stays set until
// takeResult runs, which is why the stroke methods call the two in this order. Waiting again on a
// finished job returns at once.
void LocalBrushStrokeTool::waitForJob()
{
    if (job_.valid()) {
        job_.wait();
    }
}

void LocalBrushStrokeTool::setBrushSize(float size)
{
    // Zero, negative and NaN sizes fail this test and leave the earlier size in place.
    if (size > 0.0f) {
        brush_.size = size;
    }
}

// Tells whether the stroke still owns what is on screen: the target is still the working mesh,
// still shows the same surface, and that surface was not modified since the stroke's own last
// write. Any write made by the stroke has to be followed by a new displayedTime_, or the next
// check takes it for a foreign edit.
bool LocalBrushStrokeTool::displayedUnchanged() const
{
    return target_ && displayed_ && target_ == deps_.workingMesh() && target_->polyData == displayed_ &&
           displayed_->GetMTime() == displayedTime_;
}

void LocalBrushStrokeTool::onPaintStart()
{
    if (!active_) {
        return;
    }
    refreshTarget();
    if (!target_ || !target_->polyData || target_->polyData->GetNumberOfPoints() == 0) {
        return;
    }
    // A dab still running from an earlier stroke is taken in without starting another.
    moveQueued_ = false;
    waitForJob();
    takeResult();
    // Taken before startStroke, which adds or clears the tint array on the displayed surface.
    before_ = std::make_shared<mesh::Mesh>(*target_);
    displayed_ = target_->polyData;
    copy_ = vtkSmartPointer<vtkPolyData>::New();
    copy_->DeepCopy(displayed_);
    startStroke(copy_, displayed_);
    keepPickLocatorForStroke();
    // Read after the set-up above, because startStroke can mark the surface as modified. Read
    // earlier, the time would no longer match and the first move would be dropped.
    displayedTime_ = displayed_->GetMTime();
    painting_ = true;
    strokeIntact_ = true;
    // Lets the first move of a stroke through even when it falls on the pixel where the last
    // stroke ended. Paint start itself paints nothing.
    hasLastDispatched_ = false;
    moveQueued_ = false;
}

void LocalBrushStrokeTool::onMouseMove(double x, double y)
{
    if (!active_ || !painting_) {
        return;
    }
    // Only the newest position is kept: if ten moves arrive during one dab, the tenth is the next
    // to be painted.
    pendingPosition_ = {x, y};
    moveQueued_ = true;
    tryDispatchWork();
}

void LocalBrushStrokeTool::tryDispatchWork()
{
    // Clearing moveQueued_ in each pass makes the loop end after a skipped or missed move. With a
    // dispatcher it also ends after a dispatch, as jobBusy_ is then set; the rest is taken up from
    // applyResult.
    while (active_ && painting_ && moveQueued_ && !jobBusy_) {
        const auto [x, y] = pendingPosition_;
        moveQueued_ = false;
        const std::array<int, 2> pixel{static_cast<int>(x), static_cast<int>(y)};
        // The distance is the sum of both axes. From (100, 100) a move to (101, 101) gives 2 and
        // is skipped, one to (102, 101) gives 3 and is picked. A skipped move leaves
        // lastDispatched_ alone, so slow steps add up until they count.
        if (hasLastDispatched_ &&
            std::abs(pixel[0] - lastDispatched_[0]) + std::abs(pixel[1] - lastDispatched_[1]) <= 2) {
            continue;
        }
        mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
        vtkRenderer* renderer = deps_.mainRenderer();
        if (!handler || !renderer || !displayedUnchanged()) {
            return;
        }
        // The pick reads the renderer and the displayed surface: GUI thread only.
        const mesh::MeshPickResult pick = handler->pickPointOnMesh(target_, x, y, renderer);
        // Recorded before the hit test, so small movements beside the mesh do not repeat a pick
        // that has just missed.
        lastDispatched_ = pixel;
        hasLastDispatched_ = true;
        if (!pick.hit) {
            continue;
        }
        dispatch({pick.position[0], pick.position[1], pick.position[2]});
    }
}

// Takes a surface point directly, without the pick and the pixel distance that a mouse move goes
// through.
void LocalBrushStrokeTool::dabAt(const std::array<double, 3>& point)
{
    if (active_ && painting_) {
        waitForJob();
        takeResult();
        dispatch(point);
    }
}

void LocalBrushStrokeTool::dispatch(const std::array<double, 3>& centre)
{
    jobBusy_ = true;
    vtkSmartPointer<vtkPolyData> copy = copy_;
    // Without a dispatcher the dab is computed and applied on the calling thread before dispatch
    // returns.
    if (!deps_.dispatcher) {
        applyResult(computeDab(copy, centre));
        return;
    }
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    // The task holds its own reference to the copy, so clearing copy_ does not free the surface
    // under it. Replacing a future made by std::async blocks until its task has ended; after a
    // posted result that is just the short way out of post.
    job_ = std::async(std::launch::async, [this, copy, centre, alive, dispatcher]() {
        DabResult result = computeDab(copy, centre);
        {
            std::lock_guard<std::mutex> lock(resultMutex_);
            readyResult_ = std::move(result);
            hasReadyResult_ = true;
        }
        // By the time this runs, paint end may already have taken the result; takeResult then
        // finds none and returns.
        dispatcher->post([this, alive]() {
            if (*alive) {
                takeResult();
            }
        });
    });
}

void LocalBrushStrokeTool::takeResult()
{
    DabResult result;
    {
        std::lock_guard<std::mutex> lock(resultMutex_);
        // The flag is needed beside the function, because an empty function is a valid result: a
        // dab that changed nothing.
        if (!hasReadyResult_) {
            return;
        }
        result = std::move(readyResult_);
        readyResult_ = nullptr;
        hasReadyResult_ = false;
    }
    // Applied after the lock is released, as this renders and may start the next dab, whose task
    // needs the same mutex to deliver.
    applyResult(result);
}

void LocalBrushStrokeTool::applyResult(const DabResult& result)
{
    // Cleared before the checks, so a dropped result does not leave the tool busy for good.
    jobBusy_ = false;
    if (!painting_) {
        return;
    }
    if (!displayedUnchanged()) {
        // Something else replaced or edited the surface: the copy no longer matches it.
        strokeIntact_ = false;
        return;
    }
    if (result) {
        result(displayed_);
        // The stroke's own write raised the modification time; taking the new value keeps
        // displayedUnchanged true for the next dab.
        displayedTime_ = displayed_->GetMTime();
        mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
        // The locator is handed over again for the edited surface only while the handler still
        // uses the stroke's one; a locator put there by someone else is left alone.
        if (handler && strokePickLocator_ && handler->pickLocator() == strokePickLocator_) {
            handler->adoptPickLocator(displayed_, strokePickLocator_);
        }
    }
    refresh(false);
    // Paints the latest move that arrived while this dab was running.
    tryDispatchWork();
}

void LocalBrushStrokeTool::refresh(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // With dabs finishing at 0, 15, 30 and 45 ms, those at 0 and 45 are drawn. What the last dabs
    // of a stroke leave undrawn is shown by the forced refresh at paint end.
    if (!force && refreshedOnce_ && now - lastRefresh_ < kBrushRefreshInterval) {
        return;
    }
    updateTint();
    if (target_ && target_->mapper) {
        target_->mapper->Update();
    }
    deps_.render();
    lastRefresh_ = now;
    refreshedOnce_ = true;
}

void LocalBrushStrokeTool::updateTint()
{
    overlays::HeatmapOverlay* overlay = heatmap();
    vtkPointData* pointData = displayed_ ? displayed_->GetPointData() : nullptr;
    auto* values = pointData ? vtkFloatArray::SafeDownCast(pointData->GetArray(tintArrayName())) : nullptr;
    vtkRenderer* renderer = deps_.mainRenderer();
    if (!overlay || !renderer || !painting_ || !values || !target_ || !displayedUnchanged()) {
        return;
    }
    // The overlay is attached once per stroke, at the first refresh that has values to show; later
    // refreshes only adjust the range. endTint clears the flag.
    if (!tintShown_) {
        overlay->bus = deps_.eventBus;
        overlay->show(renderer, displayed_, target_->actor);
        tintShown_ = true;
    }
    overlay->setRangeMax(tintRangeMax(*values));
}

// The sign is ignored: values of -0.3 and 0.1 give 0.3. An array without values gives 0.
double LocalBrushStrokeTool::tintRangeMax(const vtkFloatArray& values) const
{
    float largest = 0.0f;
    for (vtkIdType i = 0; i < values.GetNumberOfValues(); ++i) {
        largest = std::max(largest, std::abs(values.GetValue(i)));
    }
    return largest;
}

void LocalBrushStrokeTool::endTint(bool fade)
{
    overlays::HeatmapOverlay* overlay = heatmap();
    const bool shown = tintShown_;
    tintShown_ = false;
    // A fade without a shown tint has nothing to do, but a plain hide goes through even then.
    if (!overlay || (fade && !shown)) {
        return;
    }
    // A deactivation also ends the fade of an earlier stroke.
    if (fade && tintFadesAfterStroke()) {
        overlay->startFade();
    } else {
        overlay->hide();
    }
}

// The picks of a stroke use one locator over the surface as it was at paint start: each dab
// edits the displayed surface in place, and rebuilding the locator for the next pick costs far
// more than the dab itself on a large scan (tens of milliseconds at 500k triangles). A pick
// then misses the stroke's own displacement, a few millimetres at most, well inside the brush.
void LocalBrushStrokeTool::keepPickLocatorForStroke()
{
    strokePickLocator_ = nullptr;
    mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    if (!handler || !displayed_) {
        return;
    }
    if (dabsKeepTriangles() && handler->hasPickLocatorFor(displayed_)) {
        // Its copy of the points stays where it is; the triangles it shares are not edited.
        strokePickLocator_ = handler->pickLocator();
        return;
    }
    // Reached when dabs may change triangles, or when the handler has no locator for this surface
    // yet. This is the one build the stroke pays for.
    strokePickLocator_ = mesh::detachedPickLocator(displayed_);
    handler->adoptPickLocator(displayed_, strokePickLocator_);
}

// After the stroke, picks answer for the surface as the stroke left it.
void LocalBrushStrokeTool::releaseStrokePickLocator(vtkPolyData* stroked)
{
    mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    if (handler && stroked && stroked->GetPoints() && strokePickLocator_ &&
        handler->pickLocator() == strokePickLocator_ && handler->hasPickLocatorFor(stroked)) {
        // Makes the points newer than the stroke's locator, which still describes the surface as
        // it was at paint start.
        stroked->GetPoints()->Modified();
    }
    strokePickLocator_ = nullptr;
}

void LocalBrushStrokeTool::onPaintEnd()
{
    if (!active_) {
        return;
    }
    // The move that waited for the running dab is painted here, after it: taken out first, so
    // applying that dab's result starts no other dab in the background while the stroke ends.
    const bool moveWaiting = moveQueued_;
    moveQueued_ = false;
    waitForJob();
    takeResult();
    if (painting_) {
        if (moveWaiting) {
            mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
            vtkRenderer* renderer = deps_.mainRenderer();
            // The waiting move is computed right here on the GUI thread, since the stroke has to
            // be complete before finishStroke. The pixel distance is not tested again, so even a
            // short last move is painted.
            if (handler && renderer && displayedUnchanged()) {
                const auto [x, y] = pendingPosition_;
                const mesh::MeshPickResult pick = handler->pickPointOnMesh(target_, x, y, renderer);
                if (pick.hit) {
                    applyResult(computeDab(copy_, {pick.position[0], pick.position[1], pick.position[2]}));
                }
            }
        }
        // A null result means the displayed surface, edited in place, already is the outcome, as
        // for smooth and inflate. Remesh returns a new surface to install instead.
        vtkSmartPointer<vtkPolyData> finished = displayedUnchanged() ? finishStroke(displayed_) : nullptr;
        painting_ = false;
        // commitStroke clears displayed_ and may install another surface; this reference keeps the
        // painted one alive for the locator release.
        vtkSmartPointer<vtkPolyData> stroked = displayed_;
        commitStroke(finished);
        releaseStrokePickLocator(stroked);
    }
    hasLastDispatched_ = false;
    moveQueued_ = false;
    copy_ = nullptr;
    // Comes after the commit, so it draws the surface that was finally kept. updateTint does
    // nothing by now, because painting_ is off.
    refresh(true);
    endTint(true);
}

void LocalBrushStrokeTool::commitStroke(vtkSmartPointer<vtkPolyData> finished)
{
    // This check has to precede setPolyData below: once a finished surface is installed,
    // displayedUnchanged is false by definition.
    if (!before_ || !target_ || !displayedUnchanged()) {
        // The surface was replaced under the stroke: what the stroke did went with it.
        if (before_) {
            strokeIntact_ = false;
        }
        before_ = nullptr;
        displayed_ = nullptr;
        return;
    }
    if (finished && target_ == deps_.workingMesh()) {
        target_->setPolyData(finished);
    }
    auto command = std::make_unique<LocalBrushStrokeCommand>(commandName_, deps_.meshModule, deps_.scene(),
                                                             deps_.eventBus, before_);
    // A missing command manager counts as a refusal, so a stroke that cannot be undone does not
    // stay on the mesh.
    const bool accepted = deps_.commandManager && deps_.commandManager->executeCommand(std::move(command));
    if (!accepted && target_ == deps_.workingMesh()) {
        // No undo step for this stroke: put the surface back as it was (the history told
        // the user why it refused).
        auto restored = vtkSmartPointer<vtkPolyData>::New();
        restored->DeepCopy(before_->polyData);
        target_->setPolyData(restored);
    }
    before_ = nullptr;
    displayed_ = nullptr;
}

void LocalBrushStrokeTool::deactivate()
{
    // Lowered before takeResult, so the last running dab is still applied but starts no other.
    // Unlike at paint end, a move still waiting is dropped.
    active_ = false;
    moveQueued_ = false;
    waitForJob();
    takeResult();
    if (painting_) {
        vtkSmartPointer<vtkPolyData> finished = displayedUnchanged() ? finishStroke(displayed_) : nullptr;
        painting_ = false;
        vtkSmartPointer<vtkPolyData> stroked = displayed_;
        commitStroke(finished);
        releaseStrokePickLocator(stroked);
    }
    hasLastDispatched_ = false;
    // Lets the first dab after the next activation draw at once, whatever the time since the last
    // redraw.
    refreshedOnce_ = false;
    copy_ = nullptr;
    endTint(false);
    // The commit may have changed the surface, so the target is read again and the tool's tint
    // data comes off the one now in place.
    refreshTarget();
    if (target_ && target_->polyData) {
        releaseSurface(target_->polyData);
    }
}

// ---- smooth ----------------------------------------------------------------------------

SideToolLocalSmoothTool::SideToolLocalSmoothTool(MeasureToolDeps deps)
    : LocalBrushStrokeTool(std::move(deps), "LOCAL_SMOOTH_STROKE", 10.0f, 4.0)
    , heatmap_(std::make_unique<overlays::LocalSmoothHeatmapOverlay>())
{ }

SideToolLocalSmoothTool::~SideToolLocalSmoothTool() = default;

overlays::HeatmapOverlay* SideToolLocalSmoothTool::heatmap() const
{
    return heatmap_.get();
}

void SideToolLocalSmoothTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
    // Existing subscriptions mean the tool is already registered; going on would run every handler
    // twice.
    if (!bus || !subscriptions_.empty()) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::LocalSmoothPaintStartEvent>(
                                [this](viewport::LocalSmoothPaintStartEvent&) { onPaintStart(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalSmoothMouseMoveEvent>(
                                [this](viewport::LocalSmoothMouseMoveEvent& e) { onMouseMove(e.x, e.y); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalSmoothPaintEndEvent>(
                                [this](viewport::LocalSmoothPaintEndEvent&) { onPaintEnd(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalSmoothBrushSizeChangedEvent>(
                                [this](viewport::LocalSmoothBrushSizeChangedEvent& e) { setBrushSize(e.size); }));
    subscriptions_.add(bus,
                       bus->subscribe<viewport::LocalSmoothBrushStrengthChangedEvent>(
                           [this](viewport::LocalSmoothBrushStrengthChangedEvent& e) { setStrength(e.strength); }));
    subscribeCommon(bus, [] {});
}

void SideToolLocalSmoothTool::startStroke(vtkPolyData* copy, vtkPolyData* displayed)
{
    state_.beginStroke(&brush_);
    // The displayed array is what the heat map shows; the engine accumulates on the copy's
    // array and each dab's values are written across.
    state_.attachDisplacement(displayed);
    state_.attachDisplacement(copy);
}

LocalBrushStrokeTool::DabResult SideToolLocalSmoothTool::computeDab(vtkPolyData* copy,
                                                                    const std::array<double, 3>& centre)
{
    std::vector<brushes::MovedPoint> moves = brushes::localSmoothDab(state_, copy, &brush_, centre.data());
    std::vector<std::pair<std::int64_t, float>> shown;
    // The values are read here, next to the dab that made them, so the returned function carries
    // its own copy and never reads state_ from the GUI thread.
    if (state_.displacement) {
        shown.reserve(moves.size());
        for (const brushes::MovedPoint& move : moves) {
            shown.emplace_back(move.id, state_.displacement->GetValue(move.id));
        }
    }
    return [moves = std::move(moves), shown = std::move(shown)](vtkPolyData* displayed) {
        applyMovedPoints(displayed, moves);
        auto* array = vtkFloatArray::SafeDownCast(displayed->GetPointData()->GetArray("localSmoothDisplacement"));
        // Without the array the points have still moved; only the tint values are left out.
        if (!array) {
            return;
        }
        for (const auto& [id, value] : shown) {
            if (id < array->GetNumberOfTuples()) {
                array->SetValue(id, value);
            }
        }
        array->Modified();
    };
}

vtkSmartPointer<vtkPolyData> SideToolLocalSmoothTool::finishStroke(vtkPolyData*)
{
    // The dabs have already written their result to the displayed surface, so nothing is handed
    // back to install.
    state_.endStroke(&brush_);
    return nullptr;
}

void SideToolLocalSmoothTool::releaseSurface(vtkPolyData* displayed)
{
    state_.detachDisplacement(displayed);
}

// ---- remesh ----------------------------------------------------------------------------

SideToolLocalRemeshTool::SideToolLocalRemeshTool(MeasureToolDeps deps)
    : LocalBrushStrokeTool(std::move(deps), "LOCAL_REMESH_STROKE", 10.0f, 0.0)
    , heatmap_(std::make_unique<overlays::LocalRemeshHeatmapOverlay>())
{ }

SideToolLocalRemeshTool::~SideToolLocalRemeshTool() = default;

overlays::HeatmapOverlay* SideToolLocalRemeshTool::heatmap() const
{
    return heatmap_.get();
}

void SideToolLocalRemeshTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
    if (!bus || !subscriptions_.empty()) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::LocalRemeshPaintStartEvent>(
                                [this](viewport::LocalRemeshPaintStartEvent&) { onPaintStart(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalRemeshMouseMoveEvent>(
                                [this](viewport::LocalRemeshMouseMoveEvent& e) { onMouseMove(e.x, e.y); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalRemeshPaintEndEvent>(
                                [this](viewport::LocalRemeshPaintEndEvent&) { onPaintEnd(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalRemeshBrushSizeChangedEvent>(
                                [this](viewport::LocalRemeshBrushSizeChangedEvent& e) { setBrushSize(e.size); }));
    subscriptions_.add(
        bus, bus->subscribe<viewport::LocalRemeshTargetDensityChangedEvent>(
                 [this](viewport::LocalRemeshTargetDensityChangedEvent& e) { setTargetEdgeLength(e.density); }));
    subscribeCommon(bus, [] {});
}

// The value that arrives as density is used as an edge length, so a smaller number asks for finer
// triangles. Zero and negative lengths keep the earlier setting.
void SideToolLocalRemeshTool::setTargetEdgeLength(double length)
{
    if (length > 0.0) {
        targetEdgeLength_ = length;
    }
}

void SideToolLocalRemeshTool::startStroke(vtkPolyData*, vtkPolyData* displayed)
{
    state_.reset(&brush_);
    if (displayed->GetNumberOfPoints() > 0) {
        vtkNew<vtkFloatArray> coverage;
        coverage->SetName("localRemeshCoverage");
        coverage->SetNumberOfComponents(1);
        coverage->SetNumberOfTuples(displayed->GetNumberOfPoints());
        coverage->FillValue(0.0f);
        // AddArray replaces an array of the same name, so coverage left from the previous stroke
        // is gone and the tint starts at zero.
        displayed->GetPointData()->AddArray(coverage);
        displayed->Modified();
    }
}

LocalBrushStrokeTool::DabResult SideToolLocalRemeshTool::computeDab(vtkPolyData* copy,
                                                                    const std::array<double, 3>& centre)
{
    // Shared so that copying the returned function does not copy the diff with it.
    auto diff = std::make_shared<brushes::RemeshDiff>();
    brushes::localRemeshDab(state_, *diff, copy, &brush_, targetEdgeLength_, centre.data());
    // The empty function tells applyResult that there is nothing to write; the stroke goes on as
    // usual.
    if (diff->isEmpty()) {
        return nullptr;
    }
    return [diff](vtkPolyData* displayed) { brushes::applyRemeshDiff(displayed, *diff); };
}

vtkSmartPointer<vtkPolyData> SideToolLocalRemeshTool::finishStroke(vtkPolyData*)
{
    // Built from the state that the dabs gathered, not from the displayed surface, and before
    // release gives that state up.
    vtkSmartPointer<vtkPolyData> result = state_.buildResultMesh();
    state_.release(&brush_);
    return result;
}

void SideToolLocalRemeshTool::releaseSurface(vtkPolyData* displayed)
{
    if (displayed->GetPointData()) {
        displayed->GetPointData()->RemoveArray("localRemeshCoverage");
        displayed->Modified();
    }
}

// ---- inflate ---------------------------------------------------------------------------

SideToolLocalInflateTool::SideToolLocalInflateTool(MeasureToolDeps deps)
    : LocalBrushStrokeTool(std::move(deps), "LOCAL_INFLATE_STROKE", 10.0f, 0.0)
    , heatmap_(std::make_unique<overlays::LocalInflateHeatmapOverlay>())
{ }

SideToolLocalInflateTool::~SideToolLocalInflateTool() = default;

overlays::HeatmapOverlay* SideToolLocalInflateTool::heatmap() const
{
    return heatmap_.get();
}

void SideToolLocalInflateTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
    if (!bus || !subscriptions_.empty()) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::LocalInflatePaintStartEvent>(
                                [this](viewport::LocalInflatePaintStartEvent&) { onPaintStart(); }));
    subscriptions_.add(
        bus, bus->subscribe<viewport::LocalInflateMouseMoveEvent>([this](viewport::LocalInflateMouseMoveEvent& e) {
            // With an amount of zero the move is not even queued, which saves the pick and the
            // background task. Negative amounts pass.
            if (amount_ != 0.0) {
                onMouseMove(e.x, e.y);
            }
        }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalInflatePaintEndEvent>(
                                [this](viewport::LocalInflatePaintEndEvent&) { onPaintEnd(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalInflateBrushSizeChangedEvent>(
                                [this](viewport::LocalInflateBrushSizeChangedEvent& e) { setBrushSize(e.size); }));
    subscriptions_.add(bus, bus->subscribe<viewport::LocalInflateAmountChangedEvent>(
                                [this](viewport::LocalInflateAmountChangedEvent& e) { setAmount(e.amount); }));
    // The remembered heights are keyed by point id, and an id may mean another point after the
    // surface is replaced, so they are dropped on every mesh change.
    subscribeCommon(bus, [this] { resetMemory(); });
}

void SideToolLocalInflateTool::resetMemory()
{
    // A running dab reads and fills memory_ in the background, so it has to end before the map is
    // cleared.
    waitForJob();
    memory_.clear();
}

void SideToolLocalInflateTool::startStroke(vtkPolyData* copy, vtkPolyData* displayed)
{
    // The tint shows the heights this stroke reached; it starts clear on every stroke.
    auto* shown = vtkFloatArray::SafeDownCast(displayed->GetPointData()->GetArray("localInflateHeight"));
    // An array left from an earlier stroke is reused only if it has one value for each point;
    // otherwise a new one is made.
    if (!shown || shown->GetNumberOfComponents() != 1 || shown->GetNumberOfTuples() != displayed->GetNumberOfPoints()) {
        vtkNew<vtkFloatArray> heights;
        heights->SetName("localInflateHeight");
        heights->SetNumberOfComponents(1);
        heights->SetNumberOfTuples(displayed->GetNumberOfPoints());
        displayed->GetPointData()->AddArray(heights);
        // The point data holds its own reference after AddArray, so the pointer stays valid when
        // the local owner goes out of scope.
        shown = heights;
    }
    shown->FillValue(0.0f);
    displayed->Modified();
    // The dabs never move the copy's points, so one locator and one point-to-cell table
    // over it serve the whole stroke.
    links_.build(copy);
    locator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator_->SetDataSet(copy);
    locator_->BuildLocator();
}

LocalBrushStrokeTool::DabResult SideToolLocalInflateTool::computeDab(vtkPolyData* copy,
                                                                     const std::array<double, 3>& centre)
{
    // Read once, so the point search and the dab work with the same radius.
    const double radius = brush_.size;
    std::vector<std::int64_t> ids;
    if (locator_) {
        vtkNew<vtkIdList> found;
        locator_->FindPointsWithinRadius(radius, centre.data(), found);
        ids.reserve(static_cast<std::size_t>(found->GetNumberOfIds()));
        for (vtkIdType i = 0; i < found->GetNumberOfIds(); ++i) {
            ids.push_back(found->GetId(i));
        }
    }
    std::vector<brushes::MovedPoint> moves = brushes::localInflateDab(copy, links_, ids, centre.data(), radius, amount_,
                                                                      brushes::kLocalInflateApproach, memory_);
    if (moves.empty()) {
        return nullptr;
    }
    std::vector<float> heights;
    heights.reserve(moves.size());
    for (const brushes::MovedPoint& move : moves) {
        // The tint shows the size of the height, not its direction: -0.4 is shown as 0.4. A moved
        // point without a remembered height is shown as 0.
        const auto height = memory_.heights.find(move.id);
        heights.push_back(height == memory_.heights.end() ? 0.0f : static_cast<float>(std::abs(height->second)));
    }
    return [moves = std::move(moves), heights = std::move(heights)](vtkPolyData* displayed) {
        applyMovedPoints(displayed, moves);
        auto* array = vtkFloatArray::SafeDownCast(displayed->GetPointData()->GetArray("localInflateHeight"));
        if (!array) {
            return;
        }
        // Both lists were filled in the same order, so index i names a point and its height.
        for (std::size_t i = 0; i < moves.size(); ++i) {
            if (moves[i].id >= 0 && moves[i].id < array->GetNumberOfTuples()) {
                array->SetValue(moves[i].id, heights[i]);
            }
        }
        array->Modified();
    };
}

vtkSmartPointer<vtkPolyData> SideToolLocalInflateTool::finishStroke(vtkPolyData*)
{
    return nullptr;
}

void SideToolLocalInflateTool::releaseSurface(vtkPolyData* displayed)
{
    if (displayed->GetPointData()) {
        // Takes the tint data off the surface when the tool is switched off; startStroke creates
        // the array again when it is needed.
        displayed->GetPointData()->RemoveArray("localInflateHeight");
        displayed->Modified();
    }
}

} // namespace fendral::tools
