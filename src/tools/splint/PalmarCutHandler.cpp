/*
 * Runs the palmar cut of the working mesh from event bus requests up to a previewed shell that
 * replaces the surface through the command history. Activation estimates an axis and computes a
 * distance per mesh point; a depth turns those distances into a cut line, and the line into
 * handles the user can move. Moved handles lead to a keep field that recolours the mask, and the
 * cut itself takes the keep field, the offsets and the depth. The three heavy steps run on workers
 * that read only copies, and their answers come back through the dispatcher. Generation counters
 * and geometry stamps decide whether an answer still fits the current state.
 */
#include "tools/splint/PalmarCutHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/splint/PalmarCut.h"
#include "geometry/splint/PalmarCutLine.h"
#include "geometry/splint/PalmarDistanceField.h"
#include "geometry/splint/PalmarLoop.h"
#include "geometry/splint/SplintMeshMath.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "mesh/NeighbourEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/import/ReplaceWorkingSurfaceCommand.h"
#include "tools/splint/SplintEvents.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fendral::tools::splint {

namespace splint = geometry::splint;

namespace {

std::string text(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// Written as a negated equality, so a NaN counts as non-zero while -0.0 does not. An empty vector
// gives false.
bool anyNonZero(const std::vector<double>& values)
{
    return std::any_of(values.begin(), values.end(), [](double v) { return !(v == 0.0); });
}

} // namespace

// handles_ is built from the member deps_, not from the parameter, which has already been moved
// from; deps_ therefore has to be declared before handles_ in the class.
PalmarCutHandler::PalmarCutHandler(SplintToolDeps deps)
    : deps_(std::move(deps))
    , handles_(deps_)
{ }

// Clearing alive_ first turns answers still queued in the dispatcher into no-ops, since they would
// otherwise call into a destroyed object. The flag is shared with those closures and outlives the
// handler. Running jobs are not interrupted, so destruction can last as long as the longest of
// them.
PalmarCutHandler::~PalmarCutHandler()
{
    alive_->store(false);
    cutCancelled_.store(true);
    for (std::future<void>* task : {&fieldTask_, &loopTask_, &cutTask_}) {
        if (task->valid()) {
            task->wait();
        }
    }
}

// Runs work in two halves: work itself on a new thread, then the closure it returns on the
// dispatcher. The first half must touch only what it captured by value; the second may use the
// handler's members. Callers set their running flag before calling, because the second half clears
// it.
template <typename Work> void PalmarCutHandler::startWorker(std::future<void>& task, Work work)
{
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    // Without a dispatcher both halves run here, before startWorker returns, so callers leave
    // nothing to do after the call.
    if (!dispatcher) {
        work()();
        return;
    }
    // The earlier job has normally posted its answer by now, as the running flags are cleared by
    // that answer, so this wait is short.
    if (task.valid()) {
        task.wait();
    }
    // The work and its copies are the task's alone, and each lets go of its copy before it
    // hands its answer over: VTK frees a polydata twice when its last two references are
    // released on two threads at once.
    task = std::async(std::launch::async, [dispatcher, alive = alive_, work = std::move(work)]() mutable {
        auto done = work();
        dispatcher->post([alive, done = std::move(done)]() mutable {
            // Tested when the closure runs, not when it is posted, so a handler destroyed in
            // between is never called. This relies on the destructor running on the dispatcher's
            // thread.
            if (alive->load()) {
                done();
            }
        });
    });
}

void PalmarCutHandler::subscribeEvents()
{
    // Dropping the earlier subscriptions first keeps a repeated call from handling each event
    // twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    // Evaluated at each event rather than at subscription: handles can be edited only while the
    // tool is active, its distance field is current and no cut preview covers the mesh.
    const auto editable = [this]() { return active_ && fieldReady_ && !previewActive_; };
    subscriptions_.add(bus, bus->subscribe<ui::PalmarCutActivateRequestedEvent>(
                                [this](ui::PalmarCutActivateRequestedEvent&) { activate(); }));
    subscriptions_.add(bus, bus->subscribe<ui::PalmarCutDepthPreviewEvent>(
                                [this](ui::PalmarCutDepthPreviewEvent& e) { onDepthPreview(e.depthMm, e.flip); }));
    subscriptions_.add(bus, bus->subscribe<ui::ApplyPalmarCutRequestedEvent>(
                                [this](ui::ApplyPalmarCutRequestedEvent& e) { applyCut(e.depthMm, e.flip); }));
    subscriptions_.add(bus, bus->subscribe<viewport::PalmarCutHandleClickEvent>(
                                [this, editable](viewport::PalmarCutHandleClickEvent& e) {
                                    if (editable()) {
                                        handles_.onClick(e.x, e.y);
                                    }
                                }));
    subscriptions_.add(bus, bus->subscribe<viewport::PalmarCutHandleDragEvent>(
                                [this, editable](viewport::PalmarCutHandleDragEvent& e) {
                                    if (editable() && !cutBusy_.load()) {
                                        handles_.onDrag(e.x, e.y);
                                    }
                                }));
    // Has no editable() test, so a drag that began while editing was allowed still gets its end
    // when the state changed under it.
    subscriptions_.add(bus, bus->subscribe<viewport::PalmarCutHandleDragEndEvent>(
                                [this](viewport::PalmarCutHandleDragEndEvent&) { handles_.onDragEnd(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::PalmarCutHandleInsertEvent>(
                                [this, editable](viewport::PalmarCutHandleInsertEvent& e) {
                                    if (editable()) {
                                        handles_.onInsert(e.x, e.y);
                                    }
                                }));
    // Reapplying the current depth rebuilds the handles from the computed cut line, which discards
    // the user's edits.
    subscriptions_.add(bus, bus->subscribe<ui::PalmarCutResetSplineEvent>([this](ui::PalmarCutResetSplineEvent&) {
        if (fieldReady_) {
            applyDepth(depthMm_);
        }
    }));
    subscriptions_.add(bus, bus->subscribe<ui::PalmarCutConfirmRequestedEvent>(
                                [this](ui::PalmarCutConfirmRequestedEvent&) { confirmCut(); }));
    subscriptions_.add(bus, bus->subscribe<ui::PalmarCutBackToSelectionRequestedEvent>(
                                [this](ui::PalmarCutBackToSelectionRequestedEvent&) { backToSelection(); }));
    // The event also arrives for this tool's own activation, hence the comparison of the id.
    subscriptions_.add(bus, bus->subscribe<core::ActiveToolChangedEvent>([this](core::ActiveToolChangedEvent& e) {
        if (active_ && e.toolId != core::ToolSplintPalmarCut) {
            deactivate();
        }
    }));
    subscriptions_.add(bus, bus->subscribe<mesh::workspaceStepChangedEvent>([this](mesh::workspaceStepChangedEvent&) {
        if (active_) {
            deactivate();
        }
    }));
}

vtkPolyData* PalmarCutHandler::previewPolyData() const
{
    return previewPolyData_;
}

// Looked up on every call instead of being cached, since a command can replace the working
// surface. The result may be null, and two calls separated by a command may differ.
mesh::Mesh* PalmarCutHandler::defaultMesh() const
{
    return findWorkingMesh(deps_.meshModule);
}

vtkPolyData* PalmarCutHandler::defaultPolyData() const
{
    mesh::Mesh* working = defaultMesh();
    return working ? working->polyData.Get() : nullptr;
}

void PalmarCutHandler::publishStatus(bool ok, const std::string& message)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(PalmarCutStatusEvent{ok, message});
    }
}

void PalmarCutHandler::publishFinished(bool success, const std::string& message)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(PalmarCutFinishedEvent{success, message});
    }
}

void PalmarCutHandler::publishReady(bool ready)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(PalmarCutReadyEvent{ready});
    }
}

void PalmarCutHandler::publishStarted()
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(PalmarCutStartedEvent{});
    }
}

void PalmarCutHandler::render()
{
    renderRegionTool(deps_);
}

void PalmarCutHandler::activate()
{
    // Set before the start: onFieldComputed drops its answer when the tool is inactive, and
    // without a dispatcher that answer arrives inside startPalmarCut.
    active_ = true;
    // Each handle change requests a new keep field and repaints at once with the values at hand;
    // the mask catches up when the worker's answer arrives.
    handles_.setOnChanged([this]() {
        if (active_ && fieldReady_) {
            updateLoopKeepField();
            updateMaskPreview(depthMm_);
            render();
        }
    });
    startPalmarCut();
}

// Checks what the field needs, at least three points and a found axis, and resets the flip before
// computing. Either failure leaves the tool active but not ready, so handle edits stay blocked.
void PalmarCutHandler::startPalmarCut()
{
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || polyData->GetNumberOfPoints() < 3) {
        fieldReady_ = false;
        publishReady(false);
        publishStatus(false, text("palmar_cut_status_no_mesh"));
        return;
    }
    axis_ = splint::estimatePalmarAxis(polyData);
    flip_ = false;
    if (!axis_.found) {
        fieldReady_ = false;
        publishReady(false);
        publishStatus(false, text("palmar_cut_status_no_axis"));
        return;
    }
    // Only a notice: a ratio of 0.7 publishes the message and the computation goes on, with the
    // flip left to the user.
    if (axis_.ratio > 0.6) {
        publishStatus(true, text("palmar_cut_status_axis_ambiguous"));
    }
    computeFieldAsync();
}

// Starts the distance field job for the current mesh and direction. At most one job runs; requests
// made meanwhile collapse into one rerun, which reads the axis and flip as they are then.
void PalmarCutHandler::computeFieldAsync()
{
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData) {
        return;
    }
    // Cleared before anything starts, so no edit or depth change works with distances that belong
    // to the previous direction.
    fieldReady_ = false;
    publishReady(false);
    const int generation = ++fieldGeneration_;
    if (fieldTaskRunning_) {
        fieldRecomputePending_ = true;
        publishStarted();
        return;
    }
    fieldTaskRunning_ = true;
    fieldRecomputePending_ = false;
    // The worker gets its own deep copy because the live mesh may change while it computes. The
    // stamp taken beside it lets onFieldComputed notice such a change.
    vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(polyData);
    const splint::GeometryStamp stamp = splint::geometryStamp(polyData);
    const std::array<double, 3> direction = splint::palmarDirection(axis_, flip_);
    publishStarted();
    startWorker(fieldTask_, [this, copy = std::move(copy), stamp, generation, direction]() mutable {
        std::vector<double> field;
        try {
            vtkSmartPointer<vtkPolyData> region = splint::extractPalmRegion(copy, direction, kPalmAngleDeg);
            if (region) {
                field = splint::computePalmarDistance(copy, region);
            }
        } catch (...) {
            // A failure and a missing palm region both end as an empty field, which
            // onFieldComputed reports as no surface. No exception leaves the worker.
            field.clear();
        }
        copy = nullptr;
        return [this, field = std::move(field), stamp, generation]() mutable {
            onFieldComputed(std::move(field), stamp, generation);
        };
    });
}

void PalmarCutHandler::onFieldComputed(std::vector<double> field, const splint::GeometryStamp& stamp, int generation)
{
    // Cleared ahead of every early return; if it stayed set, later requests would only be marked
    // pending and no job would start again.
    fieldTaskRunning_ = false;
    // A pending request means the direction or the tool's state changed during the job, so this
    // answer is dropped and, if the tool is still active, a new job starts.
    if (fieldRecomputePending_) {
        fieldRecomputePending_ = false;
        if (active_) {
            computeFieldAsync();
        }
        return;
    }
    if (generation != fieldGeneration_ || !active_) {
        return;
    }
    vtkPolyData* polyData = defaultPolyData();
    // The distances are indexed by point id, so they mean nothing on a mesh whose geometry differs
    // from the copied one.
    if (!polyData || splint::geometryStamp(polyData) != stamp) {
        publishFinished(false, {});
        return;
    }
    if (field.empty() || static_cast<vtkIdType>(field.size()) != polyData->GetNumberOfPoints()) {
        fieldReady_ = false;
        publishFinished(false, {});
        publishReady(false);
        publishStatus(false, text("palmar_cut_status_no_surface"));
        return;
    }
    distanceField_ = std::move(field);
    fieldStamp_ = stamp;
    // Must precede applyDepth, together with the locator below: isDepthFeasible answers false
    // without either, and every depth would look infeasible.
    fieldReady_ = true;
    ensurePointLocator(polyData);
    maskOverlay_.show(defaultMesh());
    applyDepth(depthMm_);
    publishFinished(true, {});
    publishReady(true);
}

// Moves to the nearest feasible depth if the requested one has no cut line, then recomputes the
// offsets and the handles. For example, if 12 is infeasible and the nearest feasible depth is 10,
// the snapped event carries 10 and both depthMm_ and cutLineDepth_ become 10. If no feasible depth
// is found, the requested value is kept and a failure status is published.
void PalmarCutHandler::applyDepth(double depthMm)
{
    pendingStatusText_.clear();
    if (!isDepthFeasible(depthMm)) {
        const double nearest = nearestFeasibleDepth(depthMm);
        if (nearest > 0.0) {
            pendingStatusText_ = core::Lang::s("palmar_cut_status_depth_snapped_fmt")
                                     .arg(core::measure::formatLength(nearest, 0), core::measure::lengthUnit())
                                     .toStdString();
            if (deps_.eventBus) {
                deps_.eventBus->publish(PalmarCutDepthSnappedEvent{nearest});
            }
            publishStatus(true, pendingStatusText_);
            depthMm = nearest;
        } else {
            publishStatus(false, text("palmar_cut_status_no_feasible_depth"));
        }
    }
    depthMm_ = depthMm;
    vtkPolyData* polyData = defaultPolyData();
    if (polyData && static_cast<vtkIdType>(distanceField_.size()) == polyData->GetNumberOfPoints()) {
        // The smoothing starts from zero offsets, so offsets of an earlier depth do not carry
        // over.
        offsetField_.assign(distanceField_.size(), 0.0);
        ensurePointLocator(polyData);
        splint::smoothCutLineAtDepth(polyData, distanceField_, offsetField_, depthMm);
        // Remembers which depth the cut line belongs to, so that onDepthPreview can tell a
        // repeated depth from a new one.
        cutLineDepth_ = depthMm;
    }
    updateMaskPreview(depthMm);
    rebuildHandlesFromCutLine();
}

bool PalmarCutHandler::isDepthFeasible(double depthMm)
{
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || !fieldReady_ || !locator_ ||
        static_cast<vtkIdType>(distanceField_.size()) != polyData->GetNumberOfPoints()) {
        return false;
    }
    return splint::depthHasCutLine(polyData, distanceField_, depthMm, boundsDiagonal());
}

double PalmarCutHandler::nearestFeasibleDepth(double depthMm)
{
    return splint::nearestFeasibleDepth(depthMm, [this](double candidate) { return isDepthFeasible(candidate); });
}

double PalmarCutHandler::boundsDiagonal() const
{
    return splint::boundsDiagonalOf(defaultPolyData());
}

// Rebuilds the locator and the point-to-cell links when the polydata or its points' modification
// time differs from the last build; otherwise the call is cheap. The handles receive the surface
// in both cases. Call it before any use of locator_.
void PalmarCutHandler::ensurePointLocator(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        return;
    }
    const vtkMTimeType pointsTime = polyData->GetPoints() ? polyData->GetPoints()->GetMTime() : 0;
    if (!locator_ || locatorPolyData_ != polyData || locatorPointsTime_ != pointsTime) {
        locator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator_->SetDataSet(polyData);
        locator_->BuildLocator();
        polyData->BuildLinks();
        locatorPolyData_ = polyData;
        locatorPointsTime_ = pointsTime;
    }
    handles_.setSurface(polyData, locator_);
}

void PalmarCutHandler::releaseField()
{
    fieldReady_ = false;
    distanceField_.clear();
    offsetField_.clear();
    locator_ = nullptr;
    locatorPolyData_ = nullptr;
    locatorPointsTime_ = 0;
}

// Paints one value per point, 1 minus how far the point is kept: a keep value of 1 gives 0, and
// 0.25 gives 0.75. The loop's keep field takes precedence when its size matches the mesh;
// otherwise the value comes from depth, distance and offset. Nothing is painted when the distances
// do not match the point count.
void PalmarCutHandler::updateMaskPreview(double depthMm)
{
    vtkPolyData* polyData = defaultPolyData();
    mesh::Mesh* working = defaultMesh();
    if (!polyData || !working || static_cast<vtkIdType>(distanceField_.size()) != polyData->GetNumberOfPoints()) {
        return;
    }
    const std::size_t n = distanceField_.size();
    const bool useKeep = keepField_.size() == n;
    const bool useOffset = offsetField_.size() == n;
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = useKeep
                        ? 1.0 - keepField_[i]
                        : 1.0 - splint::palmarKeepValue(depthMm, distanceField_[i], useOffset ? offsetField_[i] : 0.0);
    }
    maskOverlay_.setValues(working, values);
    render();
}

void PalmarCutHandler::rebuildHandlesFromCutLine()
{
    // Runs before the checks, so a failed contour leaves no handles rather than those of an older
    // cut line.
    resetLoop();
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || !fieldReady_) {
        return;
    }
    ensurePointLocator(polyData);
    const splint::PalmarContour contour = splint::buildPalmarContour(polyData, distanceField_, offsetField_, depthMm_);
    if (!contour.valid) {
        return;
    }
    const std::vector<std::array<double, 3>> points = splint::extractContourPolyline(contour, boundsDiagonal());
    if (points.size() > 2) {
        handles_.setControlPoints(points);
    }
}

// Besides clearing the handles, raises the generation so that a loop job still running cannot
// bring back the old loop's keep field. The last good loop goes too, because a fallback must not
// cross a reset.
void PalmarCutHandler::resetLoop()
{
    handles_.clear();
    keepField_.clear();
    ++loopGeneration_;
    lastGoodLoop_ = {};
    lastGoodKeepField_.clear();
}

// Turns the handles into a closed chain of mesh point ids and starts the keep field job on it.
// Returns without a job when there are fewer than three handles, fewer than eight loop points or
// fewer than three ids.
void PalmarCutHandler::updateLoopKeepField()
{
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || handles_.controlPoints().size() <= 2 ||
        static_cast<vtkIdType>(distanceField_.size()) != polyData->GetNumberOfPoints()) {
        return;
    }
    std::vector<std::array<double, 3>> loop = splint::buildPalmarLoop(polyData, handles_.controlPoints());
    if (loop.size() <= 7) {
        return;
    }
    handles_.setLoopCurve(loop);
    ensurePointLocator(polyData);
    if (!locator_) {
        return;
    }
    std::vector<vtkIdType> ids;
    for (const auto& p : loop) {
        const vtkIdType id = locator_->FindClosestPoint(p.data());
        // Neighbouring loop points often snap to the same mesh point, so repeats in a row are
        // skipped and a closing repeat is removed below. Closest ids 5, 5, 8, 9, 5 become 5, 8, 9,
        // 5 and then 5, 8, 9.
        if (id >= 0 && (ids.empty() || ids.back() != id)) {
            ids.push_back(id);
        }
    }
    if (ids.size() >= 3 && ids.back() == ids.front()) {
        ids.pop_back();
    }
    if (ids.size() < 3) {
        return;
    }
    // Edits made during a job, however many, cost one more run, which reads the handles as they
    // are at that time.
    if (loopTaskRunning_) {
        loopRecomputePending_ = true;
        return;
    }
    loopTaskRunning_ = true;
    loopRecomputePending_ = false;
    const int generation = ++loopGeneration_;
    vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(polyData);
    std::vector<double> distances = distanceField_;
    publishStarted();
    startWorker(loopTask_, [this, copy = std::move(copy), distances = std::move(distances), ids = std::move(ids),
                            loop = std::move(loop), generation]() mutable {
        std::vector<double> field;
        try {
            field = splint::computeLoopKeepField(copy, distances, ids, loop);
        } catch (...) {
            field.clear();
        }
        copy = nullptr;
        return [this, field = std::move(field), generation]() mutable {
            onLoopKeepFieldComputed(std::move(field), generation);
        };
    });
}

void PalmarCutHandler::onLoopKeepFieldComputed(std::vector<double> field, int generation)
{
    loopTaskRunning_ = false;
    if (generation != loopGeneration_ || !active_) {
        // Edits made while this job ran still want their keep field, whatever reset the loop
        // meanwhile; the stale result itself is dropped.
        const bool pending = loopRecomputePending_;
        loopRecomputePending_ = false;
        if (pending && active_ && fieldReady_) {
            updateLoopKeepField();
        } else {
            publishFinished(true, {});
        }
        return;
    }
    // The answer matches a loop that has been edited since, so it is dropped in favour of a run on
    // the current handles.
    if (loopRecomputePending_) {
        loopRecomputePending_ = false;
        updateLoopKeepField();
        return;
    }
    vtkPolyData* polyData = defaultPolyData();
    if (polyData && static_cast<vtkIdType>(field.size()) == polyData->GetNumberOfPoints()) {
        keepField_ = std::move(field);
        // Loop and keep field are saved as a pair, so a later loop that fails to split the mesh
        // can fall back to a state in which both agree.
        lastGoodLoop_ = handles_.snapshot();
        lastGoodKeepField_ = keepField_;
        updateMaskPreview(depthMm_);
        publishFinished(true, pendingStatusText_);
        pendingStatusText_.clear();
        render();
        return;
    }
    pendingStatusText_.clear();
    // An empty or wrongly sized field means the loop gave no usable split. The last good pair
    // returns if there is one since the last reset; otherwise the handles stay as they are.
    if (lastGoodLoop_.points.size() > 2 && !lastGoodKeepField_.empty()) {
        handles_.restore(lastGoodLoop_);
        keepField_ = lastGoodKeepField_;
        updateMaskPreview(depthMm_);
    }
    publishFinished(true, {});
    publishStatus(false, text("palmar_cut_status_loop_no_split"));
    render();
}

void PalmarCutHandler::onDepthPreview(double depthMm, bool flip)
{
    if (!active_ || cutBusy_.load() || previewActive_) {
        return;
    }
    depthMm_ = depthMm;
    // A flip reverses the direction the distances depend on, so they are recomputed; the new depth
    // is already in depthMm_ and is applied by onFieldComputed.
    if (flip != flip_) {
        flip_ = flip;
        computeFieldAsync();
        return;
    }
    if (!fieldReady_) {
        return;
    }
    // An unchanged depth only repaints, because applyDepth would rebuild the handles and lose the
    // user's edits. After a snap from 12 to 10, a preview event for 10 takes this branch.
    if (depthMm == cutLineDepth_) {
        updateMaskPreview(depthMm);
    } else {
        applyDepth(depthMm);
    }
}

// Starts the cut on a copy of the mesh, one at a time: the exchange on cutBusy_ lets a single
// request through until onCutFinished or an early return clears it.
void PalmarCutHandler::applyCut(double depthMm, bool flip)
{
    if (!active_ || previewActive_) {
        return;
    }
    bool idle = false;
    if (!cutBusy_.compare_exchange_strong(idle, true)) {
        return;
    }
    // Reset only after cutBusy_ has been won, so a new request cannot revive a cancelled cut that
    // is still running.
    cutCancelled_.store(false);
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || polyData->GetNumberOfPoints() < 3 || !axis_.found) {
        cutBusy_.store(false);
        publishFinished(false, text("palmar_cut_status_no_mesh"));
        return;
    }
    flip_ = flip;
    depthMm_ = depthMm;
    publishStarted();
    vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(polyData);
    const splint::GeometryStamp stamp = splint::geometryStamp(polyData);
    const std::array<double, 3> direction = splint::palmarDirection(axis_, flip);
    const bool keepMatches = static_cast<vtkIdType>(keepField_.size()) == polyData->GetNumberOfPoints();
    // Handles without a matching keep field would make the cut ignore the loop on screen and
    // follow the depth alone, so the request is refused.
    if (!keepMatches && handles_.controlPoints().size() >= 3) {
        cutBusy_.store(false);
        publishFinished(false, text("palmar_cut_status_loop_unusable"));
        return;
    }
    std::vector<double> keep = keepMatches ? keepField_ : std::vector<double>{};
    // An empty vector stands for no offsets, sent when every offset is zero.
    std::vector<double> offsets = anyNonZero(offsetField_) ? offsetField_ : std::vector<double>{};
    startWorker(cutTask_, [this, copy = std::move(copy), stamp, direction, depthMm, keep = std::move(keep),
                           offsets = std::move(offsets)]() mutable {
        vtkSmartPointer<vtkPolyData> result;
        try {
            result = splint::cutPalmarShell(copy, direction, kPalmAngleDeg, depthMm, keep, offsets);
        } catch (...) {
            result = nullptr;
        }
        copy = nullptr;
        return [this, result = std::move(result), stamp]() { onCutFinished(result, stamp); };
    });
}

// Takes the shell over as a preview only; the working mesh stays untouched until confirmCut.
// Cancellation is looked at here and not in the worker, so a cancelled cut still runs to its end
// and keeps cutBusy_ set until then.
void PalmarCutHandler::onCutFinished(vtkSmartPointer<vtkPolyData> result, const splint::GeometryStamp& stamp)
{
    cutBusy_.store(false);
    if (cutCancelled_.load()) {
        publishFinished(false, text("palmar_cut_status_cancelled"));
        return;
    }
    if (!result) {
        publishFinished(false, text("palmar_cut_status_failed"));
        return;
    }
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || splint::geometryStamp(polyData) != stamp) {
        publishFinished(false, text("palmar_cut_status_mesh_changed"));
        return;
    }
    previewPolyData_ = result;
    showPreview();
    previewActive_ = true;
    publishFinished(true, {});
    if (deps_.eventBus) {
        deps_.eventBus->publish(PalmarCutPreviewControlsVisibleEvent{true});
    }
    render();
}

// Hides the working mesh and the handles and draws the shell in their place. clearPreview reverses
// each of these steps, so the two have to change together.
void PalmarCutHandler::showPreview()
{
    mesh::Mesh* working = defaultMesh();
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (!working || !previewPolyData_ || !renderer) {
        return;
    }
    if (working->actor) {
        working->actor->SetVisibility(false);
    }
    handles_.setVisible(false);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(previewPolyData_);
    mapper->ScalarVisibilityOff();
    previewActor_ = vtkSmartPointer<vtkActor>::New();
    previewActor_->SetMapper(mapper);
    previewActor_->GetProperty()->SetColor(0.85, 0.85, 0.88);
    renderer->AddActor(previewActor_);
}

void PalmarCutHandler::clearPreview()
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (renderer && previewActor_) {
        renderer->RemoveActor(previewActor_);
    }
    previewActor_ = nullptr;
    previewPolyData_ = nullptr;
    previewActive_ = false;
    mesh::Mesh* working = defaultMesh();
    if (working && working->actor) {
        working->actor->SetVisibility(true);
    }
    handles_.setVisible(true);
}

// Distances, loop and keep field survive a preview, so editing resumes where it stopped and only
// the mask needs repainting.
void PalmarCutHandler::backToSelection()
{
    if (!previewActive_) {
        return;
    }
    clearPreview();
    if (active_ && fieldReady_) {
        updateMaskPreview(depthMm_);
    }
    if (deps_.eventBus) {
        deps_.eventBus->publish(PalmarCutPreviewControlsVisibleEvent{false});
    }
    render();
}

// Installs the previewed shell through the command history and then drops everything computed for
// the old surface.
void PalmarCutHandler::confirmCut()
{
    if (!previewActive_ || !previewPolyData_) {
        return;
    }
    vtkPolyData* polyData = defaultPolyData();
    if (!deps_.commandManager || !polyData) {
        return;
    }
    // The colouring is the tool's, not the shell's: the surface the command keeps for undo goes
    // without it. The previewed shell is installed as it is, every piece it holds included.
    maskOverlay_.restore(defaultMesh());
    // The command gets its own deep copy, so it shares no polydata with the preview, which is
    // needed again if the command is refused.
    const bool recorded = deps_.commandManager->executeCommand(
        std::make_unique<ReplaceWorkingSurfaceCommand>(deps_.meshModule, regionToolScene(deps_), deps_.eventBus,
                                                       mesh::deepCopyPolyData(previewPolyData_), "PalmarCutCommand"));
    if (!recorded) {
        // Another operation holds the history: the preview and the colouring stay for another try.
        maskOverlay_.show(defaultMesh());
        updateMaskPreview(depthMm_);
        publishFinished(false, text("history_locked_hint"));
        return;
    }
    clearPreview();
    // The fields are indexed by points of the replaced surface. The tool stays active without
    // them, and a depth preview with the same flip then only stores its depth until a new field is
    // computed.
    resetLoop();
    releaseField();
    if (deps_.eventBus) {
        deps_.eventBus->publish(PalmarCutPreviewControlsVisibleEvent{false});
    }
    publishReady(false);
    publishFinished(true, text("palmar_cut_status_done"));
    if (deps_.eventBus) {
        deps_.eventBus->publish(PalmarCutApplyFinishedEvent{true});
    }
    render();
}

// Leaves the tool without waiting for its jobs. The cancel flag and both raised generations make
// their answers arrive without effect on the mesh, and the mesh gets its own colouring back. axis_
// and depthMm_ are kept; the next activation estimates the axis anew and reuses the depth.
void PalmarCutHandler::deactivate()
{
    active_ = false;
    cutCancelled_.store(true);
    ++fieldGeneration_;
    ++loopGeneration_;
    if (previewActive_) {
        clearPreview();
        resetLoop();
        maskOverlay_.restore(defaultMesh());
        if (deps_.eventBus) {
            deps_.eventBus->publish(PalmarCutPreviewControlsVisibleEvent{false});
        }
    } else {
        resetLoop();
        maskOverlay_.restore(defaultMesh());
    }
    releaseField();
    publishReady(false);
    render();
}

} // namespace fendral::tools::splint
