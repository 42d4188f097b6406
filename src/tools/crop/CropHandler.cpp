/*
 * Runs the crop from the drawn line to the replaced surface, and the band cut that removes a strip
 * along a two-point line. Marker and drag events edit the spline through undoable commands;
 * applying copies the mesh and line to a background job, whose result is posted back to the main
 * thread. A crop then shows its pieces for a choice before the commit, while a band cut commits
 * directly. Both share one running flag, one cancel flag and one apply gate, and a result is
 * dropped when the mesh's modification time has changed since the copy.
 */
#include "tools/crop/CropHandler.h"

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "geometry/crop/BandPreview.h"
#include "geometry/crop/CropSplineShape.h"
#include "geometry/crop/CutCellHelpers.h"
#include "geometry/crop/SplineLoopCut.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/ViewCoordinates.h"
#include "tools/crop/ApplyCroppedPolyDataCommand.h"
#include "tools/crop/CropCutStrategy.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropMarkerCommands.h"
#include "tools/crop/CropSpline.h"
#include "tools/crop/CropTargets.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "viewport/SessionToolIds.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools {

namespace crop {

namespace crop = geometry::crop;

namespace {

constexpr double kKeptColour[3] = {0.85, 0.85, 0.85};
constexpr double kRemovedColour[3] = {0.9, 0.3, 0.28};
constexpr double kRemovedOpacity = 0.35;
constexpr double kHighlightColour[3] = {1.0, 0.55, 0.15};
// Share of the distance between the first marker and its nearest neighbour within which a click
// closes the loop.
constexpr double kCloseFactor = 0.6;
// Half as wide again as the closing distance, so the preview line appears before a click would
// close: with a spacing of 10 mm it shows within 9 mm and closing works within 6 mm.
constexpr double kPreviewFactor = 0.6 * 1.5;
// Squared pixels: a press has to travel 5 pixels before it counts as a drag.
constexpr double kDragSlopSquared = 25.0;
constexpr double kCurvePickPixels = 10.0;
constexpr double kMinBandWidth = 0.1;
constexpr double kMaxBandWidth = 100.0;
constexpr int kCropHintMs = 3000;

// A null source gives an empty polydata, so callers always get an object. The copy shares no
// arrays with the source, which lets a job read it while the displayed mesh changes.
vtkSmartPointer<vtkPolyData> deepCopy(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (source) {
        copy->DeepCopy(source);
    }
    return copy;
}

QString formatWithTool(const char* key)
{
    return core::Lang::s(key).arg(core::Lang::s("tool_crop"));
}

// Smallest distance from the first marker to any other one.
double firstMarkerSpacing(const std::vector<core::Vec3>& centres)
{
    // Stays infinite for fewer than two markers, which would put every point within closing
    // distance; the callers therefore ask for at least three markers first.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < centres.size(); ++i) {
        best = std::min(best, core::distance(centres.front(), centres[i]));
    }
    return best;
}

} // namespace

CropHandler::CropHandler(CropHandlerDeps deps)
    : deps_(deps)
    , strategy_(createCropCutStrategy(""))
{ }

CropHandler::~CropHandler()
{
    // The order matters. Clearing the alive flag first makes callbacks already posted return
    // without touching the handler, and the cancel flag stops further progress posts. The jobs
    // hold a pointer to this object, so they have to end before its members go.
    alive_->store(false);
    cancelRequested_->store(true);
    waitForBackgroundTasks();
    if (deps_.gate) {
        deps_.gate->forget(this);
    }
}

void CropHandler::waitForBackgroundTasks()
{
    if (applyFuture_.valid()) {
        applyFuture_.wait();
    }
    if (previewFuture_.valid()) {
        previewFuture_.wait();
    }
}

void CropHandler::subscribeToEvents()
{
    // Registering again replaces the earlier subscriptions.
    subscriptions_.clear();
    // Puts a strategy in place and announces its circle support before any workspace event
    // arrives; this also happens when there is no bus to subscribe to.
    configureForWorkspace("");
    if (!deps_.bus) {
        return;
    }
    subscriptions_.listen<workspace::WorkspaceSelectedEvent>(
        deps_.bus, [this](workspace::WorkspaceSelectedEvent& e) { configureForWorkspace(e.name); });
    subscriptions_.listen<CropNewRequestedEvent>(deps_.bus, [this](CropNewRequestedEvent&) { handleNewCrop(); });
    subscriptions_.listen<CropToolActivateRequestedEvent>(
        deps_.bus, [this](CropToolActivateRequestedEvent&) { activateFromPanel(); });
    subscriptions_.listen<CropApplyRequestedEvent>(deps_.bus, [this](CropApplyRequestedEvent&) { handleApply(); });
    subscriptions_.listen<viewport::CropCirclePointPickedEvent>(
        deps_.bus, [this](viewport::CropCirclePointPickedEvent& e) {
            orientCircle({e.normal[0], e.normal[1], e.normal[2]});
        });
    subscriptions_.listen<viewport::CropCircleSlideEvent>(
        deps_.bus, [this](viewport::CropCircleSlideEvent& e) { slideCircle(e.step); });
    subscriptions_.listen<viewport::CropCircleDragBeginEvent>(
        deps_.bus, [this](viewport::CropCircleDragBeginEvent& e) { beginCircleDrag(e.x, e.y); });
    subscriptions_.listen<viewport::CropCircleDragMoveEvent>(
        deps_.bus, [this](viewport::CropCircleDragMoveEvent& e) { dragCircle(e.x, e.y); });
    subscriptions_.listen<viewport::CropCircleDragEndEvent>(
        deps_.bus, [this](viewport::CropCircleDragEndEvent&) { endCircleDrag(); });
    subscriptions_.listen<CropCircleClearRequestedEvent>(deps_.bus,
                                                         [this](CropCircleClearRequestedEvent&) { clearCircle(); });
    subscriptions_.listen<CropCirclePlaceRequestedEvent>(deps_.bus, [this](CropCirclePlaceRequestedEvent& e) {
        placeCircle({e.centre[0], e.centre[1], e.centre[2]}, {e.normal[0], e.normal[1], e.normal[2]});
    });
    subscriptions_.listen<CropCircleHeightOffsetEvent>(
        deps_.bus, [this](CropCircleHeightOffsetEvent& e) { setCircleHeightOffset(e.deltaMm); });
    subscriptions_.listen<CropCircleAutoEnabledEvent>(
        deps_.bus, [this](CropCircleAutoEnabledEvent& e) { setCircleAutoEnabled(e.enabled); });
    subscriptions_.listen<CropBandCutActivateRequestedEvent>(
        deps_.bus, [this](CropBandCutActivateRequestedEvent&) { activateBandCut(); });
    subscriptions_.listen<CropBandCutWidthChangedEvent>(
        deps_.bus, [this](CropBandCutWidthChangedEvent& e) { setBandWidth(e.widthMm); });
    subscriptions_.listen<CropBandCutConfirmRequestedEvent>(
        deps_.bus, [this](CropBandCutConfirmRequestedEvent&) { handleBandCutConfirm(); });
    subscriptions_.listen<CropBandCutCancelRequestedEvent>(
        deps_.bus, [this](CropBandCutCancelRequestedEvent&) { leaveBandCut(); });
    // Undo and redo change markers, line or mesh without passing through the editing methods here,
    // so the band preview, the line state and the consumed mark are all worked out again.
    subscriptions_.listen<mesh::UndoRedoPerformedEvent>(deps_.bus, [this](mesh::UndoRedoPerformedEvent&) {
        if (bandActive_) {
            onBandMarkersChanged();
        }
        publishLineState();
        refreshLineConsumed();
    });
    subscriptions_.listen<CropCancelRequestedEvent>(deps_.bus, [this](CropCancelRequestedEvent&) { handleCancel(); });
    subscriptions_.listen<CropToggleSelectionRequestedEvent>(
        deps_.bus, [this](CropToggleSelectionRequestedEvent&) { toggleSelection(); });
    subscriptions_.listen<CropConfirmRequestedEvent>(deps_.bus,
                                                     [this](CropConfirmRequestedEvent&) { handleConfirm(); });
    subscriptions_.listen<CropBackToSplineRequestedEvent>(
        deps_.bus, [this](CropBackToSplineRequestedEvent&) { handleBackToSpline(); });
    // A click on the line itself also arrives here, because endSegmentDrag() publishes this event
    // when the press did not move.
    subscriptions_.listen<mesh::MarkerInsertOnSplineRequestedEvent>(
        deps_.bus, [this](mesh::MarkerInsertOnSplineRequestedEvent& e) {
            insertMarkerOnSpline({e.x, e.y, e.z}, e.markerRadius);
        });
    subscriptions_.listen<CropInjectLoopRequestedEvent>(deps_.bus, [this](CropInjectLoopRequestedEvent& e) {
        std::vector<core::Vec3> loop(e.points.begin(), e.points.end());
        injectLoop(loop);
    });
    subscriptions_.listen<viewport::CropMarkerHoverEvent>(
        deps_.bus, [this](viewport::CropMarkerHoverEvent& e) { updateClosingPreview(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::CropSegmentPressEvent>(
        deps_.bus, [this](viewport::CropSegmentPressEvent& e) { beginSegmentDrag(e.x, e.y, e.renderer); });
    subscriptions_.listen<viewport::CropSegmentDragMoveEvent>(
        deps_.bus, [this](viewport::CropSegmentDragMoveEvent& e) { moveSegmentDrag(e.x, e.y); });
    subscriptions_.listen<viewport::CropSegmentDragEndEvent>(
        deps_.bus, [this](viewport::CropSegmentDragEndEvent& e) { endSegmentDrag(e.cancelled); });
    // A drag belongs to the marker tool; switching to another tool drops it without committing the
    // half-made change.
    subscriptions_.listen<core::ActiveToolChangedEvent>(deps_.bus, [this](core::ActiveToolChangedEvent& e) {
        if (e.toolId != core::ToolMarker) {
            stopSegmentDrag();
        }
    });
    subscriptions_.listen<mesh::SelectedMarkerForInteractorEvent>(
        deps_.bus, [this](mesh::SelectedMarkerForInteractorEvent& e) { highlightSelectedMarker(e.markerId); });
    subscriptions_.listen<viewport::MarkerDragEndedEvent>(
        deps_.bus, [this](viewport::MarkerDragEndedEvent& e) { onMarkerDragEnded(e.markerIndex); });
    subscriptions_.listen<mesh::workspaceStepChangedEvent>(deps_.bus,
                                                           [this](mesh::workspaceStepChangedEvent&) { leaveStep(); });
    subscriptions_.listen<workspace::WorkspaceTeardownEvent>(
        deps_.bus, [this](workspace::WorkspaceTeardownEvent&) { teardown(); });
}

void CropHandler::configureForWorkspace(const std::string& workspaceName)
{
    strategy_ = createCropCutStrategy(workspaceName);
    core::publishOn(deps_.bus, CropCircleCutSupportedEvent{strategy_ && strategy_->supportsCircleCut()});
}

mesh::MarkerHandler* CropHandler::markers() const
{
    return deps_.meshModule ? deps_.meshModule->markerHandler() : nullptr;
}

// Meshes are looked up by name for each use, since undoing or redoing a crop removes the mesh from
// its handler and sets it again. A pointer kept across such a step could dangle.
mesh::Mesh* CropHandler::meshNamed(const std::string& name) const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    return meshes ? meshes->getMesh(name) : nullptr;
}

std::string CropHandler::cropTargetName() const
{
    // The order of the list is the priority: the first name with a surface that has points wins.
    // An empty result means there is nothing to crop.
    for (const char* name : kCropTargetNames) {
        mesh::Mesh* mesh = meshNamed(name);
        if (mesh && mesh->polyData && mesh->polyData->GetNumberOfPoints() > 0) {
            return name;
        }
    }
    return {};
}

// The band cut works on "default" alone, whatever cropTargetName() would choose for the line crop.
vtkPolyData* CropHandler::workingPolyData() const
{
    mesh::Mesh* mesh = meshNamed("default");
    return mesh ? mesh->polyData.GetPointer() : nullptr;
}

// The piece's surface is kept alive by the mapper of its actor, so the pointer is valid until
// clearPieceActors(). An index out of range, such as any index when no pieces are shown, gives
// null.
vtkPolyData* CropHandler::piece(int index) const
{
    if (index < 0 || index >= pieceCount()) {
        return nullptr;
    }
    auto* mapper = vtkPolyDataMapper::SafeDownCast(pieceActors_[static_cast<std::size_t>(index)]->GetMapper());
    return mapper ? mapper->GetInput() : nullptr;
}

void CropHandler::render()
{
    if (deps_.view) {
        deps_.view->render();
    }
}

void CropHandler::hint(const char* key, int durationMs)
{
    core::publishOn(deps_.bus, ui::OverlayHintRequestedEvent{core::Lang::s(key).toStdString(), durationMs});
}

// --- Line state ---------------------------------------------------------------------------

crop::CropLineSignature CropHandler::computeLineSignature(const std::string& name) const
{
    // Built from the surface, the sampled line and the number of circle points, with a missing
    // mesh or line passed on as null. An inactive circle counts as 0 points even if its points are
    // still stored.
    mesh::Mesh* mesh = meshNamed(name);
    return crop::computeCropLineSignature(mesh ? mesh->polyData.GetPointer() : nullptr,
                                          spline_ ? spline_->sampledPolyline() : nullptr,
                                          circleActive_ ? circlePoints_.size() : 0);
}

bool CropHandler::isLineAlreadyApplied() const
{
    // Compares the present state with the one stored by handleConfirm(), on the mesh that was
    // committed then, not on whichever mesh is now the crop target. Before the first confirmed
    // crop there is no valid signature and the answer is false.
    return signatureValid_ && computeLineSignature(signatureMeshName_).equals(signature_);
}

// Called after every step that may alter the line or mesh; it publishes only when the answer
// flips, so repeated calls cost the page nothing.
void CropHandler::refreshLineConsumed()
{
    const bool consumed = isLineAlreadyApplied();
    if (consumed != lineConsumed_) {
        lineConsumed_ = consumed;
        core::publishOn(deps_.bus, CropLineConsumedEvent{consumed});
    }
}

void CropHandler::publishLineState()
{
    mesh::MarkerHandler* handler = markers();
    const std::size_t count = handler ? handler->markers.size() : 0;
    core::publishOn(deps_.bus, CropLoopClosedEvent{loopClosed_});
    // An open line can be applied from two markers on. With two markers and no closed loop the
    // page gets closed = false and ready = true; once the loop is closed, ready is false because
    // the closed state takes over.
    core::publishOn(deps_.bus, CropOpenLineReadyEvent{!loopClosed_ && count > 1});
}

// Tells the page without touching loopClosed_, so a caller has to keep the flag itself in step.
void CropHandler::announceLoopClosed(bool closed)
{
    core::publishOn(deps_.bus, CropLoopClosedEvent{closed});
}

void CropHandler::activateFromPanel()
{
    loopClosed_ = false;
    cancelBandCut();
    core::publishOn(deps_.bus, CropLoopClosedEvent{false});
    core::publishOn(deps_.bus, CropOpenLineReadyEvent{false});
    // Sent even when unchanged, unlike in refreshLineConsumed(), so that the page starts from a
    // complete state.
    lineConsumed_ = isLineAlreadyApplied();
    core::publishOn(deps_.bus, CropLineConsumedEvent{lineConsumed_});
    core::publishOn(deps_.bus, core::SetActiveToolEvent{core::ToolMarker});
}

// --- Apply, selection and confirm ------------------------------------------------------------

void CropHandler::handleApply()
{
    // Confirming stores the signature of the cut mesh with its line; while both are unchanged a
    // second cut along the line is refused here, before the running flag is claimed.
    if (isLineAlreadyApplied()) {
        hint("sys_crop_line_already_applied", kCropHintMs);
        refreshLineConsumed();
        return;
    }
    bool expected = false;
    // Claims the flag shared with the band cut, so one cut runs at a time. Each early return below
    // has to give it back, or no later apply could start; after the job has started, its
    // completion callback does so.
    if (!applyRunning_.compare_exchange_strong(expected, true)) {
        return;
    }
    // Clears a cancel left over from an earlier run. It follows the claim above, so a refused
    // second request cannot wipe out the cancel of the cut that is running.
    cancelRequested_->store(false);
    stopSegmentDrag();
    core::publishOn(deps_.bus, core::SetActiveToolEvent{core::ToolNone});
    core::publishOn(deps_.bus, CropApplyStartedEvent{});
    if (!spline_) {
        applyRunning_ = false;
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, core::Lang::s("crop_status_no_spline")});
        return;
    }
    const std::string target = cropTargetName();
    // Remembered for the whole selection: hiding, showing and committing use this name, even if
    // another mesh would be the crop target by then.
    meshName_ = target.empty() ? "default" : target;
    mesh::Mesh* mesh = target.empty() ? nullptr : meshNamed(target);
    if (!mesh) {
        applyRunning_ = false;
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, formatWithTool("status_failed_no_mesh_fmt")});
        return;
    }
    vtkSmartPointer<vtkPolyData> meshCopy = deepCopy(mesh->polyData);
    // Read together with the copy. onApplyCompleted() compares it with the mesh's time then and
    // rejects the pieces if the mesh was modified meanwhile.
    const vtkMTimeType meshTime = mesh->polyData->GetMTime();
    vtkPolyData* sampled = spline_->sampledPolyline();
    const bool lineValid = sampled && sampled->GetNumberOfPoints() >= 3;
    vtkSmartPointer<vtkPolyData> cutLoop = lineValid ? deepCopy(sampled) : vtkSmartPointer<vtkPolyData>::New();
    vtkSmartPointer<vtkPolyData> circleLoop;
    if (circleActive_ && circlePoints_.size() > 2) {
        circleLoop = crop::closedPolylineFromPoints(circlePoints_);
        // Without a usable line the circle becomes the only loop. The job then makes a single cut
        // and skips the plane filter, so both sides of the circle come back as pieces to choose
        // from.
        if (!lineValid) {
            cutLoop = circleLoop;
            circleLoop = nullptr;
        }
    }
    const core::Vec3 planePoint = circlePlanePoint_;
    const core::Vec3 planeNormal = circlePlaneNormal_;
    const int cutMode = strategy_ ? strategy_->cutMode() : 0;

    // The running flag does not prove the last job is over: teardown() releases it while a job may
    // still be working, and a callback can run before its job's thread has ended.
    if (applyFuture_.valid()) {
        applyFuture_.wait();
    }
    auto alive = alive_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const std::function<void(int)> progress = progressSink();
    // The copies go to the task alone and the pieces come back alone: VTK frees a polydata
    // twice when its last two references are released on two threads at once, and its
    // collector may walk one that the other thread is changing.
    applyFuture_ = std::async(std::launch::async, [this, alive, dispatcher, progress, meshCopy = std::move(meshCopy),
                                                   cutLoop = std::move(cutLoop), circleLoop = std::move(circleLoop),
                                                   planePoint, planeNormal, meshTime, cutMode]() {
        // The cut has its own scope so that its locals, such as the circle's sides and the
        // unordered pieces, are released on this thread before the result is posted. The
        // dispatcher then receives the pieces with no second holder left here.
        const auto cut = [&]() {
            vtkSmartPointer<vtkPolyData> working = meshCopy;
            if (circleLoop) {
                // First the circle: only what lies against its normal goes on to the line cut.
                const Pieces sides =
                    crop::splitMeshByLoop(working, circleLoop, [&progress](int p) { progress(p / 2); });
                vtkSmartPointer<vtkPolyData> kept = crop::keepPiecesBelowPlane(sides, planePoint, planeNormal);
                // If nothing lies below the circle's plane, the line cut falls back to the whole
                // copy instead of running on an empty surface.
                if (kept && kept->GetNumberOfPoints() > 0) {
                    working = kept;
                }
            }
            Pieces pieces = crop::splitMeshByLoop(
                working, cutLoop, [&progress, staged = bool(circleLoop)](int p) { progress(staged ? p / 2 + 50 : p); });
            if (pieces.size() >= 2) {
                // The mean point of the cut line is what the nearest-line mode measures to. After
                // the ordering, the first piece is the one proposed to keep, which is why the
                // selection starts at index 0.
                const std::array<double, 3> reference = pointCentroid(cutLoop);
                const std::vector<vtkIdType> order = orderCropPieces(pieces, cutMode, reference);
                Pieces ordered;
                for (vtkIdType index : order) {
                    ordered.push_back(pieces[static_cast<std::size_t>(index)]);
                }
                pieces = std::move(ordered);
            }
            return pieces;
        };
        Pieces pieces = cut();
        if (dispatcher) {
            dispatcher->post([this, alive, pieces = std::move(pieces), meshTime]() {
                // Checked on the main thread when the callback runs, because the handler may have
                // been destroyed between the post and this moment.
                if (alive->load()) {
                    onApplyCompleted(pieces, meshTime);
                }
            });
        }
    });
}

std::function<void(int)> CropHandler::progressSink()
{
    auto alive = alive_;
    auto cancelled = cancelRequested_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    // Called on the job's thread, so it reads just the shared flags and posts the rest. The flags
    // are held by shared pointer and outlive the handler, which the posted part needs to find out
    // whether the handler still exists.
    return [this, alive, cancelled, dispatcher](int percent) {
        if (cancelled->load() || !dispatcher) {
            return;
        }
        dispatcher->post([this, alive, percent]() {
            if (alive->load()) {
                reportProgress(percent);
            }
        });
    };
}

bool CropHandler::commitSurface(vtkSmartPointer<vtkPolyData> surface, const std::string& name)
{
    if (!deps_.commandManager) {
        return false;
    }
    auto command = std::make_unique<ApplyCroppedPolyDataCommand>(deps_.meshModule, deps_.view, std::move(surface), name,
                                                                 deps_.bus);
    // Kept for comparison only: the command may already be destroyed when executeCommand()
    // returns, so this pointer must not be dereferenced.
    const core::ICommand* raw = command.get();
    const bool ran = deps_.commandManager->executeCommand(std::move(command));
    const auto& undo = deps_.commandManager->undoStack();
    // A run counts when this very command sits on top of the undo stack. A command that ran but
    // was not recorded returns false, and callers then keep their pieces or band for another try.
    const bool recorded = ran && !undo.empty() && undo.back().get() == raw;
    if (recorded) {
        core::publishOn(deps_.bus, CropCommittedEvent{name});
    }
    return recorded;
}

void CropHandler::reportProgress(int percent)
{
    // Checked again here because a percentage posted before the cancel can arrive after it and
    // would overwrite the cancelling text.
    if (!cancelRequested_->load()) {
        core::publishOn(deps_.bus, CropApplyProgressEvent{percent, {}});
    }
}

void CropHandler::onApplyCompleted(const Pieces& pieces, vtkMTimeType meshTime)
{
    applyRunning_ = false;
    // Cancelling does not interrupt the cut, as the progress callback returns nothing to the
    // cutter; the finished pieces are dropped here and the page gets its final answer.
    if (cancelRequested_->load()) {
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, formatWithTool("status_cancelled_fmt")});
        return;
    }
    mesh::Mesh* mesh = meshNamed(meshName_);
    // Pieces cut from an older surface would silently undo whatever changed the mesh in the
    // meantime, so a different modification time ends the apply as stale.
    if (!mesh || !mesh->polyData || mesh->polyData->GetMTime() != meshTime) {
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, formatWithTool("status_stale_fmt")});
        return;
    }
    if (pieces.empty()) {
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, core::Lang::s("crop_status_no_regions")});
        return;
    }
    showPieces(pieces);
    selectionActive_ = true;
    selectedIndex_ = 0;
    // Each region is named by what it keeps: its share of the cut surface's area.
    pieceAreas_.clear();
    double total = 0.0;
    for (const vtkSmartPointer<vtkPolyData>& piece : pieces) {
        pieceAreas_.push_back(geometry::crop::polygonArea(piece));
        total += pieceAreas_.back();
    }
    for (double& area : pieceAreas_) {
        // Areas of 30 and 10 become shares of 0.75 and 0.25. A total of zero gives -1, the value
        // for a share that is not known.
        area = total > 0.0 ? area / total : -1.0;
    }
    const int count = pieceCount();
    core::publishOn(deps_.bus, CropApplyFinishedEvent{true, count, core::Lang::s("crop_status_done")});
    core::publishOn(deps_.bus, CropSelectionControlsVisibleEvent{true});
    core::publishOn(deps_.bus, CropSelectionStatusEvent{0, count, keptShare(0)});
}

void CropHandler::showPieces(const Pieces& pieces)
{
    // The mesh has to be hidden while its pieces are shown, since they lie on the same surface.
    // Whoever clears the pieces must call setTargetVisible(true), or the mesh stays invisible.
    setTargetVisible(false);
    clearPieceActors();
    for (const auto& piece : pieces) {
        if (!piece || piece->GetNumberOfPoints() == 0) {
            continue;
        }
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(piece);
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        // The first piece shown is styled as kept, matching the selected index 0 that
        // onApplyCompleted() sets right after.
        if (pieceActors_.empty()) {
            styleKept(actor);
        } else {
            styleRemoved(actor);
        }
        if (deps_.view) {
            deps_.view->addProp(actor);
        }
        pieceActors_.push_back(actor);
    }
    render();
}

void CropHandler::styleKept(vtkActor* actor)
{
    actor->GetProperty()->SetColor(kKeptColour[0], kKeptColour[1], kKeptColour[2]);
    actor->GetProperty()->SetOpacity(1.0);
}

void CropHandler::styleRemoved(vtkActor* actor)
{
    actor->GetProperty()->SetColor(kRemovedColour[0], kRemovedColour[1], kRemovedColour[2]);
    actor->GetProperty()->SetOpacity(kRemovedOpacity);
}

void CropHandler::clearPieceActors()
{
    for (const auto& actor : pieceActors_) {
        if (deps_.view) {
            deps_.view->removeProp(actor);
        }
    }
    pieceActors_.clear();
}

void CropHandler::setTargetVisible(bool visible)
{
    mesh::Mesh* mesh = meshNamed(meshName_);
    if (mesh && mesh->actor) {
        mesh->actor->SetVisibility(visible);
    }
    if (visible) {
        // Shows again just the enclosing meshes this method hid itself; one that was already
        // hidden before the crop stays hidden.
        for (const std::string& name : hiddenEnclosing_) {
            mesh::Mesh* solid = meshNamed(name);
            if (solid && solid->actor) {
                solid->actor->VisibilityOn();
            }
        }
        hiddenEnclosing_.clear();
        return;
    }
    // A mesh that encloses the target would cover the pieces, so it is hidden as well. Its name is
    // noted only if it was visible, so hiding twice in a row does not list it twice.
    for (const CropTargetEnclosure& enclosure : kCropTargetEnclosures) {
        if (meshName_ != enclosure.target) {
            continue;
        }
        mesh::Mesh* solid = meshNamed(enclosure.enclosing);
        if (solid && solid->actor && solid->actor->GetVisibility()) {
            solid->actor->VisibilityOff();
            hiddenEnclosing_.emplace_back(enclosure.enclosing);
        }
    }
}

double CropHandler::keptShare(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < pieceAreas_.size()
               ? pieceAreas_[static_cast<std::size_t>(index)]
               : -1.0;
}

void CropHandler::toggleSelection()
{
    const int count = pieceCount();
    if (!selectionActive_ || count == 0) {
        return;
    }
    const int old = selectedIndex_;
    // Steps round the pieces: with three of them 0, 1, 2 and then 0 again. Only the two actors
    // whose role changes are restyled.
    selectedIndex_ = (old + 1) % count;
    styleRemoved(pieceActors_[static_cast<std::size_t>(old)]);
    styleKept(pieceActors_[static_cast<std::size_t>(selectedIndex_)]);
    core::publishOn(deps_.bus, CropSelectionStatusEvent{selectedIndex_, count, keptShare(selectedIndex_)});
    render();
}

void CropHandler::handleConfirm()
{
    // Without an active selection or a valid piece the confirm does nothing, which also covers a
    // queued confirm that runs after the user has gone back to the line.
    vtkPolyData* chosen = selectionActive_ ? piece(selectedIndex_) : nullptr;
    if (!chosen) {
        return;
    }
    if (deps_.gate) {
        std::weak_ptr<const void> token = alive_;
        // The first callback starts the confirm from the top, so the choice is read afresh then
        // instead of being fixed now. The second tells the page who holds the gate, and the weak
        // token ties both to the life of this handler.
        const bool admitted = deps_.gate->tryBegin(
            this, kGateLabel, [this]() { handleConfirm(); },
            [this](const std::string& holder) {
                blockedReported_ = true;
                core::publishOn(deps_.bus, CropApplyBlockedEvent{holder});
            },
            token);
        if (!admitted) {
            return;
        }
    }
    // The command gets its own copy, because the chosen piece still belongs to its actor and must
    // remain usable if the commit is refused.
    if (!commitSurface(deepCopy(chosen), meshName_)) {
        // The history refused the commit (another operation holds it) or there was nothing
        // to replace: keep the pieces, the markers and the choice so Confirm can be pressed again.
        if (deps_.gate) {
            deps_.gate->finishAndRunNext(this);
        }
        hint("crop_status_commit_refused", kCropHintMs);
        return;
    }
    clearPieceActors();
    selectionActive_ = false;
    selectedIndex_ = 0;
    if (circleActive_) {
        // The circle goes before the signature is taken below, so the stored signature describes
        // the state that later comparisons will see. The page is then told again that the marker
        // loop is still closed.
        clearCircle();
        if (loopClosed_) {
            core::publishOn(deps_.bus, CropLoopClosedEvent{true});
        }
    }
    setTargetVisible(true);
    signatureMeshName_ = meshName_;
    // Taken after the commit, so it describes the surface as cut. A signature from before would
    // differ from the new mesh, and the line would not be recognised as applied.
    signature_ = computeLineSignature(meshName_);
    signatureValid_ = signature_.meshPointCount > 0;
    // A normal confirm sends no finished event. After a blocked one the page is still showing the
    // blocked state, and this event ends it.
    if (blockedReported_) {
        blockedReported_ = false;
        core::publishOn(deps_.bus, CropApplyFinishedEvent{true, 1, core::Lang::s("crop_status_done")});
    }
    core::publishOn(deps_.bus, CropSelectionControlsVisibleEvent{false});
    core::publishOn(deps_.bus, core::SetActiveToolEvent{core::ToolNone});
    refreshLineConsumed();
    render();
    // Released last, when the mesh, the selection and the page are settled, since the next waiting
    // operation may start from inside this call.
    if (deps_.gate) {
        deps_.gate->finishAndRunNext(this);
    }
}

void CropHandler::handleBackToSpline()
{
    if (!selectionActive_) {
        return;
    }
    // Drops the pieces without a command: the mesh was merely hidden, so there is nothing to undo,
    // and the markers and line stay ready for editing.
    clearPieceActors();
    selectionActive_ = false;
    selectedIndex_ = 0;
    setTargetVisible(true);
    core::publishOn(deps_.bus, CropSelectionControlsVisibleEvent{false});
    core::publishOn(deps_.bus, core::SetActiveToolEvent{core::ToolMarker});
    render();
}

void CropHandler::handleCancel()
{
    if (!applyRunning_.load()) {
        return;
    }
    // Just raises the flag. The running flag stays set until the job's callback arrives, so a new
    // apply cannot start before the cancelled one has reported its end.
    cancelRequested_->store(true);
    core::publishOn(deps_.bus, CropApplyProgressEvent{0, formatWithTool("status_cancelling_fmt")});
}

// Also reached from the band cut and from injectLoop(), which publish CropNewRequestedEvent to
// start with an empty line. It leaves the mesh alone and makes no undo step for the markers it
// removes.
void CropHandler::handleNewCrop()
{
    stopSegmentDrag();
    clearCircle();
    circlePlacePending_ = false;
    cancelBandCut();
    loopClosed_ = false;
    core::publishOn(deps_.bus, CropLoopClosedEvent{false});
    core::publishOn(deps_.bus, CropOpenLineReadyEvent{false});
    if (spline_) {
        spline_->setClosed(false);
        spline_->hideClosingPreview();
    }
    if (mesh::MarkerHandler* handler = markers()) {
        // A copy of the map, because removing markers changes the handler's own map while the
        // highest id and the count are still needed. The actors leave the view first, while they
        // can still be reached.
        const mesh::MarkerHandler::MarkerMap all = handler->markers;
        for (const auto& [id, marker] : all) {
            if (marker && marker->mesh && marker->mesh->actor) {
                marker->mesh->actor->VisibilityOff();
                if (deps_.view) {
                    deps_.view->removeProp(marker->mesh->actor);
                }
            }
        }
        if (!all.empty()) {
            const std::int32_t highest = all.rbegin()->first;
            // Runs over every id up to the highest, gaps included: for ids 0, 2 and 5 it asks for
            // 0 to 5, and the event reports 3 markers.
            for (std::int32_t id = 0; id <= highest; ++id) {
                handler->removeMarker(id);
            }
            core::publishOn(deps_.bus, mesh::MarkersBeingDeletedEvent{static_cast<std::int32_t>(all.size())});
        }
    }
    highlightedMarkerId_ = -1;
    refreshLineConsumed();
}

void CropHandler::leaveStep()
{
    // Another step takes the view: a result still being computed is dropped and pieces on
    // show give the scan back, so no step is left with the scan hidden.
    if (applyRunning_.load()) {
        // No message is sent here; the finished event with the cancelled text comes when the job's
        // callback arrives.
        cancelRequested_->store(true);
    }
    stopSegmentDrag();
    if (selectionActive_) {
        clearPieceActors();
        selectionActive_ = false;
        selectedIndex_ = 0;
        setTargetVisible(true);
        core::publishOn(deps_.bus, CropSelectionControlsVisibleEvent{false});
        render();
    }
    cancelBandCut();
}

void CropHandler::teardown()
{
    cancelRequested_->store(true);
    // Gives the flag back at once instead of waiting for the callback, so an apply can be started
    // afterwards; that apply waits for the old job's future before it launches its own.
    applyRunning_ = false;
    stopSegmentDrag();
    clearPieceActors();
    selectionActive_ = false;
    selectedIndex_ = 0;
    // The names are forgotten without showing the meshes again, so a later setTargetVisible(true)
    // does not act on names from this workspace.
    hiddenEnclosing_.clear();
    cancelBandCut();
    if (spline_) {
        spline_->hideClosingPreview();
    }
}

// --- Line editing ----------------------------------------------------------------------------

void CropHandler::closeLoop()
{
    // Needs a command manager, which both callers check before they call. The command receives the
    // flag and the spline, so closing the loop is an undo step of its own.
    deps_.commandManager->executeCommand(
        std::make_unique<CloseCropLoopCommand>(loopClosed_, markers(), deps_.view, spline_));
    core::publishOn(deps_.bus, CropLoopClosedEvent{true});
    hint("sys_crop_loop_closed_edit_mode", kCropHintMs);
    refreshLineConsumed();
}

void CropHandler::insertMarkerOnSpline(const core::Vec3& point, double radius)
{
    mesh::MarkerHandler* handler = markers();
    if (!spline_ || !handler || !deps_.commandManager) {
        return;
    }
    const int count = static_cast<int>(handler->markers.size());
    // A band line has exactly two ends: the first two clicks add markers and further ones get a
    // hint. The spline is opened first, because a closed one would lead back to the start.
    if (bandActive_) {
        if (count < 2) {
            spline_->setClosed(false);
            deps_.commandManager->executeCommand(
                std::make_unique<InsertMarkerCommand>(handler, deps_.view, spline_, count, point, radius));
            // Counted again after the command, so the preview is built once the second marker is
            // really there.
            if (handler->markers.size() > 1) {
                onBandMarkersChanged();
            }
        } else {
            hint("sys_crop_band_two_points_only", 2500);
        }
        return;
    }
    const std::vector<core::Vec3> centres = markerCentres(*handler);
    if (loopClosed_) {
        // On a closed loop there is no end to append to, so the marker goes between the two
        // neighbours that findLoopInsertIndex() picks for the point.
        const int position = crop::findLoopInsertIndex(centres, point);
        deps_.commandManager->executeCommand(
            std::make_unique<InsertMarkerCommand>(handler, deps_.view, spline_, position, point, radius));
        refreshLineConsumed();
        return;
    }
    spline_->setClosed(false);
    if (count >= 3) {
        // If the nearest neighbour of the first marker is 10 mm away, a click within 6 mm of the
        // first marker closes the loop and adds no marker. Scaling by the spacing keeps the target
        // small on densely set lines. Squared lengths are compared, so no root is needed.
        const double limit = kCloseFactor * firstMarkerSpacing(centres);
        const core::Vec3 d = point - centres.front();
        if (core::dot(d, d) <= limit * limit) {
            closeLoop();
            return;
        }
    }
    deps_.commandManager->executeCommand(
        std::make_unique<InsertMarkerCommand>(handler, deps_.view, spline_, count, point, radius));
    core::publishOn(deps_.bus, CropOpenLineReadyEvent{handler->markers.size() > 1});
    refreshLineConsumed();
}

void CropHandler::updateClosingPreview(double x, double y, vtkRenderer* renderer)
{
    mesh::MarkerHandler* handler = markers();
    if (loopClosed_ || !spline_ || !handler) {
        return;
    }
    const std::vector<core::Vec3> centres = markerCentres(*handler);
    // Mirrors the closing rule of insertMarkerOnSpline(), with at least three markers and a wider
    // limit. Each case that fails a test falls through to the hide call below, so a preview does
    // not linger when the cursor leaves the surface.
    if (centres.size() > 2 && deps_.meshModule) {
        const mesh::MeshPickResult pick = deps_.meshModule->pickOnMesh(meshNamed(cropTargetName()), x, y, renderer);
        if (pick.hit) {
            const double limit = kPreviewFactor * firstMarkerSpacing(centres);
            const core::Vec3 d = core::Vec3{pick.position[0], pick.position[1], pick.position[2]} - centres.front();
            if (core::dot(d, d) <= limit * limit) {
                spline_->showClosingPreview(centres.back(), centres.front());
                return;
            }
        }
    }
    spline_->hideClosingPreview();
}

bool CropHandler::lineHiddenAt(double x, double y, vtkRenderer* renderer, const core::Vec3& linePoint) const
{
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    // Without a camera, or with no surface under the cursor, nothing can cover the line, so it
    // counts as visible and may be grabbed.
    if (!deps_.meshModule || !camera) {
        return false;
    }
    const mesh::MeshPickResult surface = deps_.meshModule->pickOnMesh(meshNamed(cropTargetName()), x, y, renderer);
    if (!surface.hit) {
        return false;
    }
    // Depths along the view direction. The line lies on the surface within a marker's size;
    // farther behind the first surface under the cursor, it is on the far side.
    double direction[3];
    camera->GetDirectionOfProjection(direction);
    const core::Vec3 view{direction[0], direction[1], direction[2]};
    const core::Vec3 hit{surface.position[0], surface.position[1], surface.position[2]};
    return core::dot(linePoint - hit, view) > 2.0 * kMarkerRadius;
}

void CropHandler::beginSegmentDrag(double x, double y, vtkRenderer* renderer)
{
    mesh::MarkerHandler* handler = markers();
    if (!spline_ || !renderer || bandActive_ || applyRunning_.load() || !handler || handler->markers.size() < 2) {
        return;
    }
    // A press on a marker belongs to the marker's own drag, so it is tested before the curve,
    // which runs through the markers.
    if (deps_.meshModule && deps_.meshModule->pickMarker(x, y, renderer).hit) {
        return;
    }
    core::Vec3 grabbed{};
    // Success already starts a drag inside the spline. The hidden-line test needs the grabbed
    // point and therefore comes after it, and has to cancel that drag again.
    if (!spline_->beginCurveDrag(x, y, renderer, kCurvePickPixels, grabbed)) {
        return;
    }
    if (lineHiddenAt(x, y, renderer, grabbed)) {
        // The line is drawn over the scan, also where it runs round the far side: a press
        // there means the surface in front, where the next point of a loop round a limb goes.
        spline_->cancelCurveDrag();
        return;
    }
    // The display depth of the grabbed point is kept for the whole drag, so cursor positions are
    // turned into world points at that depth and the curve follows the cursor across the screen.
    pressDepth_ = mesh::worldToDisplay(renderer, grabbed.data())[2];
    pressWorld_ = grabbed;
    pressDisplay_[0] = x;
    pressDisplay_[1] = y;
    dragRenderer_ = renderer;
    segmentDragging_ = true;
    segmentMoved_ = false;
    core::publishOn(deps_.bus, viewport::CropSegmentDragStateChangedEvent{true});
}

void CropHandler::moveSegmentDrag(double x, double y)
{
    if (!segmentDragging_ || !spline_ || !dragRenderer_) {
        return;
    }
    if (!segmentMoved_) {
        const double dx = x - pressDisplay_[0];
        const double dy = y - pressDisplay_[1];
        // A move of 3 by 4 pixels gives 25 and starts the drag; anything shorter is still a click.
        // Once passed, the limit is not tested again, so moving back near the start keeps the drag
        // going.
        if (dx * dx + dy * dy < kDragSlopSquared) {
            return;
        }
        segmentMoved_ = true;
    }
    // Gives the offset from the press point, not from the last move, so rounding does not add up
    // and skipped moves do no harm.
    spline_->dragCurve(mesh::displayToWorld(dragRenderer_, x, y, pressDepth_) - pressWorld_);
}

void CropHandler::endSegmentDrag(bool cancelled)
{
    if (!segmentDragging_) {
        return;
    }
    // Saved before the state is reset. The reset comes before the events below, so whatever they
    // trigger finds no drag in progress.
    const bool moved = segmentMoved_;
    segmentDragging_ = false;
    segmentMoved_ = false;
    dragRenderer_ = nullptr;
    core::publishOn(deps_.bus, viewport::CropSegmentDragStateChangedEvent{false});
    if (!spline_) {
        return;
    }
    if (cancelled || !moved) {
        spline_->cancelCurveDrag();
        // A press that did not move is a click on the line and asks for a marker at the grabbed
        // point; a cancelled one leaves no trace. In both cases the spline first returns to its
        // state before the press.
        if (!cancelled) {
            core::publishOn(deps_.bus, mesh::MarkerInsertOnSplineRequestedEvent{pressWorld_[0], pressWorld_[1],
                                                                                pressWorld_[2], kMarkerRadius});
        }
        return;
    }
    SegmentAdjustment adjustment = spline_->takeCurveDragResult();
    // The whole drag becomes one undo step, and only if the spline reports a valid change.
    if (adjustment.valid && deps_.commandManager) {
        deps_.commandManager->executeCommand(std::make_unique<AdjustCropSegmentCommand>(spline_, adjustment));
        refreshLineConsumed();
    }
}

void CropHandler::stopSegmentDrag()
{
    // Handler and spline each keep their own drag state, so either one being active is enough to
    // clean up. Unlike endSegmentDrag(), this neither inserts a marker nor commits a change, and
    // when idle it publishes nothing.
    const bool splineDragging = spline_ && spline_->isCurveDragActive();
    if (!segmentDragging_ && !splineDragging) {
        return;
    }
    if (splineDragging) {
        spline_->cancelCurveDrag();
    }
    segmentDragging_ = false;
    segmentMoved_ = false;
    dragRenderer_ = nullptr;
    core::publishOn(deps_.bus, viewport::CropSegmentDragStateChangedEvent{false});
}

void CropHandler::injectLoop(const std::vector<core::Vec3>& loop)
{
    mesh::MarkerHandler* handler = markers();
    if (!spline_ || !handler || loop.size() <= 2 || !deps_.commandManager) {
        return;
    }
    // Clears the old markers, circle and band through the handler's own subscription. It has to
    // come before the command, or handleNewCrop() would remove the markers of the new loop.
    core::publishOn(deps_.bus, CropNewRequestedEvent{});
    core::publishOn(deps_.bus, core::SetActiveToolEvent{core::ToolMarker});
    spline_->setClosed(false);
    deps_.commandManager->executeCommand(
        std::make_unique<InjectCropLoopCommand>(handler, deps_.view, spline_, loopClosed_, loop, kMarkerRadius));
    core::publishOn(deps_.bus, CropLoopClosedEvent{true});
    refreshLineConsumed();
    render();
}

void CropHandler::highlightSelectedMarker(std::int32_t markerId)
{
    mesh::MarkerHandler* handler = markers();
    mesh::Marker* marker = handler ? handler->getMarker(markerId) : nullptr;
    if (!marker || !marker->mesh || !marker->mesh->actor) {
        return;
    }
    vtkProperty* property = marker->mesh->actor->GetProperty();
    // Colour, opacity and centre are saved before the highlight is set. onMarkerDragEnded()
    // restores the first two and uses the centre to tell a click from a drag.
    property->GetColor(savedMarkerColor_);
    savedMarkerOpacity_ = property->GetOpacity();
    highlightedMarkerId_ = markerId;
    const double* centre = marker->mesh->actor->GetCenter();
    grabbedMarkerCentre_ = {centre[0], centre[1], centre[2]};
    property->SetColor(kHighlightColour[0], kHighlightColour[1], kHighlightColour[2]);
    property->SetOpacity(1.0);
    render();
}

void CropHandler::onMarkerDragEnded(std::int32_t markerId)
{
    // Done before the highlight check below, because a moved marker changes the band and the line
    // signature even when it was not highlighted.
    if (bandActive_) {
        onBandMarkersChanged();
    }
    refreshLineConsumed();
    if (highlightedMarkerId_ == -1 || highlightedMarkerId_ != markerId) {
        return;
    }
    mesh::MarkerHandler* handler = markers();
    bool closes = false;
    if (mesh::Marker* marker = handler ? handler->getMarker(markerId) : nullptr;
        marker && marker->mesh && marker->mesh->actor) {
        marker->mesh->actor->GetProperty()->SetColor(savedMarkerColor_);
        marker->mesh->actor->GetProperty()->SetOpacity(savedMarkerOpacity_);
        const double* centre = marker->mesh->actor->GetCenter();
        const core::Vec3 moved = core::Vec3{centre[0], centre[1], centre[2]} - grabbedMarkerCentre_;
        // A click on the first marker closes an open line of at least three markers. The exact
        // comparison with zero is intended: a marker that was not moved still has the same centre,
        // and even a small drag must count as a move.
        closes = !bandActive_ && !loopClosed_ && spline_ && deps_.commandManager && handler->markers.size() >= 3 &&
                 handler->markers.begin()->first == markerId && core::dot(moved, moved) == 0.0;
    }
    // Reset before closeLoop(), so commands and events that follow see no marker as grabbed.
    highlightedMarkerId_ = -1;
    if (closes) {
        closeLoop();
    }
    render();
}

// --- Band cut --------------------------------------------------------------------------------

void CropHandler::activateBandCut()
{
    stopSegmentDrag();
    // Has to precede the flag: the event reaches handleNewCrop(), which calls cancelBandCut() and
    // would switch the new band cut off again.
    core::publishOn(deps_.bus, CropNewRequestedEvent{});
    bandActive_ = true;
    if (spline_) {
        spline_->setClosed(false);
    }
    core::publishOn(deps_.bus, CropBandCutActiveEvent{true});
    core::publishOn(deps_.bus, CropBandCutReadyEvent{false});
    hint("sys_crop_band_click_two_points", kCropHintMs);
}

void CropHandler::leaveBandCut()
{
    const bool wasActive = bandActive_;
    cancelBandCut();
    // Only an active band cut clears the markers, so a stray cancel request does not wipe the line
    // of an ordinary crop. The cancel that handleNewCrop() repeats finds nothing left and returns
    // at once.
    if (wasActive) {
        core::publishOn(deps_.bus, CropNewRequestedEvent{});
    }
}

void CropHandler::cancelBandCut()
{
    if (!bandActive_ && !bandPreviewActor_ && !bandCache_) {
        return;
    }
    const bool wasActive = bandActive_;
    // A new number makes the result of a preview still being built stale. The building flag is
    // left alone because that job is still running; its callback resets it.
    ++bandRequestCounter_;
    bandActive_ = false;
    bandRebuildPending_ = false;
    bandCache_.reset();
    removeBandPreview();
    if (wasActive) {
        core::publishOn(deps_.bus, CropBandCutActiveEvent{false});
    }
    core::publishOn(deps_.bus, CropBandCutReadyEvent{false});
}

void CropHandler::removeBandPreview()
{
    if (bandPreviewActor_ && deps_.view) {
        deps_.view->removeProp(bandPreviewActor_);
    }
    // Actor, mapper and lookup table are dropped together, since showBandPreview() looks at the
    // actor alone to decide whether to create all three.
    bandPreviewActor_ = nullptr;
    bandPreviewMapper_ = nullptr;
    bandLookupTable_ = nullptr;
    bandPreviewShown_ = false;
}

void CropHandler::setBandWidth(double width)
{
    // Not-a-number is handled apart because std::clamp would pass it through. A width of 250
    // becomes 100, and 0 becomes 0.1.
    bandWidth_ = std::isnan(width) ? kMaxBandWidth : std::clamp(width, kMinBandWidth, kMaxBandWidth);
    if (!bandActive_) {
        return;
    }
    if (bandPreviewBuilding_) {
        // The running build keeps its request number, so its band is still shown at the old width;
        // the pending flag then starts another build with the new one.
        bandRebuildPending_ = true;
        return;
    }
    if (!bandPreviewShown_) {
        return;
    }
    // The cached session lets a new width be shown at once on this thread. Without a session, or
    // if that fails, the full background build is used.
    if (bandCache_) {
        const crop::OpenBandPreviewSession::Band band = crop::rebuildBandPreviewForWidth(*bandCache_, bandWidth_);
        if (band.ok) {
            showBandPreview(band.polyData, band.width, true);
            return;
        }
    }
    scheduleBandPreviewBuild();
}

void CropHandler::onBandMarkersChanged()
{
    if (!bandActive_) {
        return;
    }
    mesh::MarkerHandler* handler = markers();
    if (handler && handler->markers.size() > 1) {
        scheduleBandPreviewBuild();
        return;
    }
    // With fewer than two markers there is no band: the new number discards a build in progress,
    // and the cache goes because it belongs to the old line.
    ++bandRequestCounter_;
    bandCache_.reset();
    removeBandPreview();
    core::publishOn(deps_.bus, CropBandCutReadyEvent{false});
    render();
}

void CropHandler::scheduleBandPreviewBuild()
{
    if (!bandActive_ || !spline_) {
        return;
    }
    vtkPolyData* mesh = workingPolyData();
    vtkPolyData* line = spline_->sampledPolyline();
    if (!mesh || !line || line->GetNumberOfPoints() < 3) {
        removeBandPreview();
        core::publishOn(deps_.bus, CropBandCutReadyEvent{false});
        return;
    }
    // Numbered before the check for a running build, so that a build made from older markers is
    // not shown when it ends. The pending flag then makes its callback start again with the
    // current line.
    const std::uint64_t requestId = ++bandRequestCounter_;
    if (bandPreviewBuilding_) {
        bandRebuildPending_ = true;
        return;
    }
    bandPreviewBuilding_ = true;
    vtkSmartPointer<vtkPolyData> meshCopy = deepCopy(mesh);
    vtkSmartPointer<vtkPolyData> lineCopy = deepCopy(line);
    const double width = bandWidth_;
    // The previous build has already run its callback, so this waits at most for the last moments
    // of its thread.
    if (previewFuture_.valid()) {
        previewFuture_.wait();
    }
    auto alive = alive_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    // The copies go to the task alone and the band comes back alone (see handleApply).
    previewFuture_ = std::async(std::launch::async, [this, alive, dispatcher, meshCopy = std::move(meshCopy),
                                                     lineCopy = std::move(lineCopy), width, requestId]() {
        auto cache = std::make_shared<crop::OpenBandPreviewSession>();
        crop::OpenBandPreviewSession::Band band = crop::buildBandPreview(*cache, meshCopy, lineCopy, width);
        if (!dispatcher) {
            return;
        }
        dispatcher->post([this, alive, cache = std::move(cache), band = std::move(band), requestId]() {
            if (!alive->load()) {
                return;
            }
            // Reset even for a stale result; otherwise every later request would just be marked
            // pending and no preview would be built again.
            bandPreviewBuilding_ = false;
            if (requestId == bandRequestCounter_ && bandActive_) {
                bandCache_ = cache;
                showBandPreview(band.polyData, band.width, band.ok);
            }
            // However many changes arrived during the build, one new build follows, and it reads
            // the latest markers and width.
            if (bandRebuildPending_) {
                bandRebuildPending_ = false;
                if (bandActive_) {
                    scheduleBandPreviewBuild();
                }
            }
        });
    });
}

void CropHandler::showBandPreview(vtkSmartPointer<vtkPolyData> band, double halfWidth, bool ok)
{
    // A failed build also removes the band shown before, since it would no longer match the line,
    // and Confirm is withdrawn with it.
    if (!ok || !band) {
        removeBandPreview();
        core::publishOn(deps_.bus, CropBandCutReadyEvent{false});
        hint("sys_crop_band_preview_failed", kCropHintMs);
        render();
        return;
    }
    if (!deps_.view) {
        return;
    }
    if (!bandPreviewActor_) {
        bandLookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
        // Both entries hold the same red, so the table only separates inside from outside: values
        // of "kerf" beyond the range get a colour with zero opacity. With a half width of 2, a
        // value of 1.5 is red and 2.5 is invisible.
        bandLookupTable_->SetNumberOfTableValues(2);
        bandLookupTable_->SetTableValue(0, 0.94, 0.26, 0.21, 0.55);
        bandLookupTable_->SetTableValue(1, 0.94, 0.26, 0.21, 0.55);
        bandLookupTable_->SetBelowRangeColor(0.0, 0.0, 0.0, 0.0);
        bandLookupTable_->SetAboveRangeColor(0.0, 0.0, 0.0, 0.0);
        bandLookupTable_->UseBelowRangeColorOn();
        bandLookupTable_->UseAboveRangeColorOn();
        bandPreviewMapper_ = vtkSmartPointer<vtkPolyDataMapper>::New();
        bandPreviewMapper_->SetScalarModeToUsePointFieldData();
        bandPreviewMapper_->SelectColorArray("kerf");
        bandPreviewMapper_->ScalarVisibilityOn();
        bandPreviewMapper_->SetLookupTable(bandLookupTable_);
        bandPreviewMapper_->UseLookupTableScalarRangeOn();
        // This call is static and applies to every mapper in the process; the offset in the next
        // line belongs to this mapper alone. The negative offset draws the band in front of the
        // surface it lies on.
        vtkMapper::SetResolveCoincidentTopology(VTK_RESOLVE_POLYGON_OFFSET);
        bandPreviewMapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000, -66000);
        bandPreviewActor_ = vtkSmartPointer<vtkActor>::New();
        bandPreviewActor_->SetMapper(bandPreviewMapper_);
        // Picks have to reach the mesh beneath, or the band would catch clicks meant for the
        // surface.
        bandPreviewActor_->PickableOff();
        deps_.view->addProp(bandPreviewActor_);
    }
    // Set on every call, not just at creation, because a new width has to move the limits between
    // visible and invisible.
    bandLookupTable_->SetTableRange(-halfWidth, halfWidth);
    bandLookupTable_->Build();
    bandPreviewMapper_->SetInputData(band);
    if (mesh::Mesh* mesh = meshNamed("default"); mesh && mesh->actor) {
        // The band is built in the coordinates of the mesh's points, so it needs the same matrix
        // to lie on a mesh whose actor has been moved.
        bandPreviewActor_->SetUserMatrix(mesh->actor->GetUserMatrix());
    }
    bandPreviewShown_ = true;
    core::publishOn(deps_.bus, CropBandCutReadyEvent{true});
    render();
}

void CropHandler::handleBandCutConfirm()
{
    // A shown preview is required, so the user has seen what the cut will remove. The cut itself
    // works on fresh copies of mesh and line, not on the preview's geometry.
    if (!bandActive_ || !bandPreviewShown_) {
        return;
    }
    bool expected = false;
    // The same flag as in handleApply(): a band cut and a line crop cannot run at the same time.
    if (!applyRunning_.compare_exchange_strong(expected, true)) {
        return;
    }
    cancelRequested_->store(false);
    core::publishOn(deps_.bus, core::SetActiveToolEvent{core::ToolNone});
    core::publishOn(deps_.bus, CropApplyStartedEvent{});
    vtkPolyData* mesh = workingPolyData();
    vtkPolyData* line = spline_ ? spline_->sampledPolyline() : nullptr;
    if (!mesh || !line || line->GetNumberOfPoints() < 3) {
        applyRunning_ = false;
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, core::Lang::s("sys_crop_band_no_input")});
        return;
    }
    vtkSmartPointer<vtkPolyData> meshCopy = deepCopy(mesh);
    vtkSmartPointer<vtkPolyData> lineCopy = deepCopy(line);
    const vtkMTimeType meshTime = mesh->GetMTime();
    const double width = bandWidth_;
    if (applyFuture_.valid()) {
        applyFuture_.wait();
    }
    auto alive = alive_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const std::function<void(int)> progress = progressSink();
    // The copies go to the task alone and the result comes back alone (see handleApply).
    applyFuture_ = std::async(std::launch::async, [this, alive, dispatcher, progress, meshCopy = std::move(meshCopy),
                                                   lineCopy = std::move(lineCopy), meshTime, width]() {
        vtkSmartPointer<vtkPolyData> result = crop::SplineLoopCutService::cut(meshCopy, lineCopy, progress, width);
        if (dispatcher) {
            dispatcher->post([this, alive, result = std::move(result), meshTime]() {
                if (alive->load()) {
                    onBandCutCompleted(result, meshTime);
                }
            });
        }
    });
}

void CropHandler::onBandCutCompleted(vtkSmartPointer<vtkPolyData> result, vtkMTimeType meshTime)
{
    applyRunning_ = false;
    if (cancelRequested_->load()) {
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, formatWithTool("status_cancelled_fmt")});
        return;
    }
    vtkPolyData* mesh = workingPolyData();
    // Also matters after a wait at the gate: the retry enters this method again with the same
    // result and time, and the operation that held the gate may have changed the mesh.
    if (!mesh || mesh->GetMTime() != meshTime) {
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, formatWithTool("status_stale_fmt")});
        return;
    }
    if (!result || result->GetNumberOfCells() == 0) {
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, core::Lang::s("sys_crop_band_cut_failed")});
        return;
    }
    if (deps_.gate) {
        std::weak_ptr<const void> token = alive_;
        const bool admitted = deps_.gate->tryBegin(
            this, kGateLabel, [this, result, meshTime]() { onBandCutCompleted(result, meshTime); },
            [this](const std::string& holder) { core::publishOn(deps_.bus, CropApplyBlockedEvent{holder}); }, token);
        if (!admitted) {
            return;
        }
    }
    // No copy is needed here, as the command copies the surface into the mesh when it runs. It
    // keeps the largest connected region, so of a surface split by the band one side remains.
    const bool committed = commitSurface(result, "default");
    // Released before the outcome is looked at, so a refused commit does not leave the gate held.
    if (deps_.gate) {
        deps_.gate->finishAndRunNext(this);
    }
    if (!committed) {
        // Refused by the history: the band, its markers and its preview stay for another try.
        core::publishOn(deps_.bus, CropApplyFinishedEvent{false, 0, core::Lang::s("crop_status_commit_refused")});
        return;
    }
    core::publishOn(deps_.bus, CropApplyFinishedEvent{true, 1, core::Lang::s("sys_crop_band_cut_done")});
    // Reached only after a recorded commit. The band is closed first and the markers are cleared
    // next, then the marker tool is switched on for a new line.
    cancelBandCut();
    core::publishOn(deps_.bus, CropNewRequestedEvent{});
    core::publishOn(deps_.bus, core::SetActiveToolEvent{core::ToolMarker});
    render();
}

} // namespace crop

} // namespace fendral::tools
