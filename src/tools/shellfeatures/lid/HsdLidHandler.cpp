/*
 * Runs the lid step as two background jobs whose answers return through the main-thread
 * dispatcher: a preview that plans seam and locks, and an apply that cuts the seam through the
 * working mesh or splits a closed solid. onAutoPreview hands copies to a worker, and
 * onPreviewReady turns the plan into actors and the state onAutoApply requires. Both jobs stamp
 * their source mesh first, so an answer for a mesh that has changed is not used. An apply gives
 * the command queue back when its answer arrives and the gate only after the outcome has been
 * published.
 */
#include "tools/shellfeatures/lid/HsdLidHandler.h"

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/shellfeatures/hinge/HingeEvents.h"
#include "tools/shellfeatures/lid/LidPlan.h"
#include "tools/shellfeatures/lid/LidSeamCut.h"
#include "tools/shellfeatures/lid/LidSolidSplit.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "tools/volume/VolumeEvents.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace fendral::tools::shellfeatures {

namespace {

// Head marker kind of the patient's right ear (top of the auricle attachment).
constexpr std::int32_t kLidRightEarMarkerType = 4;
// Grey marks a planned lock; showApplied changes it to the applied colour and opacity below.
constexpr double kLidGhostColour[3] = {0.55, 0.58, 0.62};
constexpr double kLidGhostOpacity = 0.85;
constexpr double kLidAppliedColour[3] = {0.55, 0.75, 1.0};
constexpr double kLidAppliedOpacity = 0.35;
constexpr double kLidSeamColour[3] = {0.05, 0.95, 0.35};
constexpr double kLidSeamOpacity = 0.7;
constexpr double kLidLockBoxMarginMm = 2.0;

// The mapper refers to the mesh instead of copying it, so a lock's ghost and its placement's parts
// are the same polydata.
vtkSmartPointer<vtkActor> lidActorFor(vtkPolyData* mesh, const double colour[3], double opacity)
{
    vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(mesh);
    vtkSmartPointer<vtkActor> actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    actor->GetProperty()->SetOpacity(opacity);
    return actor;
}

// A green tube along the whole piece, as wide as the cut (at least half a millimetre).
vtkSmartPointer<vtkActor> makeSeamTubeActor(const LidPolyline& piece, double cutWidthMm)
{
    // A tube needs at least one segment; the caller skips the null returned for a shorter piece.
    if (piece.size() < 2) {
        return nullptr;
    }
    vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
    vtkSmartPointer<vtkIdList> ids = vtkSmartPointer<vtkIdList>::New();
    for (const LidPoint& p : piece) {
        ids->InsertNextId(points->InsertNextPoint(p.data()));
    }
    vtkSmartPointer<vtkCellArray> lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(ids);
    vtkSmartPointer<vtkPolyData> line = vtkSmartPointer<vtkPolyData>::New();
    line->SetPoints(points);
    line->SetLines(lines);
    vtkSmartPointer<vtkTubeFilter> tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(line);
    // The default 0.8 mm cut gives a radius of 0.4; a 0.3 mm cut would give 0.15 and is raised to
    // 0.25.
    tube->SetRadius(std::max(cutWidthMm / 2.0, 0.25));
    tube->SetNumberOfSides(20);
    tube->Update();
    vtkSmartPointer<vtkPolyData> surface = vtkSmartPointer<vtkPolyData>::New();
    // The new polydata shares the arrays of the filter's output but not its pipeline, so the tube
    // filter can go when this function returns.
    surface->ShallowCopy(tube->GetOutput());
    return lidActorFor(surface, kLidSeamColour, kLidSeamOpacity);
}

} // namespace

HsdLidHandler::HsdLidHandler(ShellCutDeps deps)
    : deps_(std::move(deps))
    , computePlan_(computeLidPlan)
{ }

HsdLidHandler::~HsdLidHandler()
{
    // The order matters: the alive flag falls first, so answers posted from now on, or waiting in
    // the dispatcher, no longer reach the handler. The cancel flag then shortens a running seam
    // cut, and both workers are waited for before the members go.
    alive_->store(false);
    cancelFlag_->store(true);
    waitForPreview();
    waitForCut();
    queueHold_.release();
    if (deps_.gate) {
        deps_.gate->forget(this);
    }
    subscriptions_.clear();
}

// A future that never had a task must not be waited on, hence the check. Waiting leaves the future
// valid, so this can be called repeatedly.
void HsdLidHandler::waitForPreview()
{
    if (previewFuture_.valid()) {
        previewFuture_.wait();
    }
}

void HsdLidHandler::waitForCut()
{
    if (applyFuture_.valid()) {
        applyFuture_.wait();
    }
}

// A preview already running keeps the function it was started with; the next preview and
// plannedSeats use the new one. With an empty function plannedSeats returns an empty seat plan.
void HsdLidHandler::setPlanFunction(LidPlanFunction plan)
{
    computePlan_ = std::move(plan);
}

void HsdLidHandler::subscribeToEvents()
{
    // Registering again (a new workspace) replaces the earlier subscriptions.
    subscriptions_.clear();
    // subscribed_ stays false without a bus, so activate and onAutoPreview try again later.
    if (!deps_.bus) {
        return;
    }
    subscribed_ = true;
    subscriptions_.listen<HsdLidClearRequestedEvent>(deps_.bus, [this](HsdLidClearRequestedEvent&) { reset(); });
    // The hinge line is only remembered here. It enters the next plan; a preview already shown is
    // not recomputed.
    subscriptions_.listen<HsdHingeAppliedEvent>(deps_.bus, [this](HsdHingeAppliedEvent& e) {
        hinge_.hingeKnown = true;
        std::copy(e.lineStart, e.lineStart + 3, hinge_.hingeStart.begin());
        std::copy(e.lineEnd, e.lineEnd + 3, hinge_.hingeEnd.begin());
    });
    subscriptions_.listen<HsdLidAutoPreviewRequestedEvent>(
        deps_.bus, [this](HsdLidAutoPreviewRequestedEvent& e) { onAutoPreview(e); });
    subscriptions_.listen<HsdLidAutoApplyRequestedEvent>(deps_.bus,
                                                         [this](HsdLidAutoApplyRequestedEvent&) { onAutoApply(); });
    subscriptions_.listen<volume::VolumeApplyFinishedEvent>(deps_.bus, [this](volume::VolumeApplyFinishedEvent& e) {
        // The ghosts are hidden, not removed: the placements stay in lockPreviews_, and
        // onSurfaceReplaced can show them again.
        if (e.success && !lockPreviews_.empty()) {
            setLockGhostsVisible(false);
            render();
        }
    });
    subscriptions_.listen<DefaultMeshSurfaceReplacedEvent>(
        deps_.bus, [this](DefaultMeshSurfaceReplacedEvent&) { onSurfaceReplaced(); });
}

void HsdLidHandler::activate()
{
    active_ = true;
    if (!subscribed_) {
        subscribeToEvents();
    }
}

// The subscriptions stay, so a preview request on the bus still arrives afterwards and makes the
// handler active again.
void HsdLidHandler::deactivate()
{
    active_ = false;
    reset();
}

void HsdLidHandler::setCutTarget(std::function<LidCutTarget()> target)
{
    cutTarget_ = std::move(target);
}

LidCutTarget HsdLidHandler::currentTarget() const
{
    return cutTarget_ ? cutTarget_() : LidCutTarget{};
}

// Gives null alike for a missing mesh module, an unknown name and a mesh without points, so
// callers need a single check. The pointer is borrowed from the mesh, which keeps ownership.
vtkPolyData* HsdLidHandler::meshNamed(const std::string& name) const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* found = meshes ? meshes->getMesh(name) : nullptr;
    return found && found->polyData && found->polyData->GetNumberOfPoints() > 0 ? found->polyData.Get() : nullptr;
}

// Goes by the target stored with the last preview, not by the present one, so onAutoPreview has to
// set previewTarget_ before it calls this.
vtkPolyData* HsdLidHandler::workingPolyData() const
{
    return planPolyData(previewTarget_);
}

// The name "default" is resolved by findWorkingMesh, any other by meshNamed.
vtkPolyData* HsdLidHandler::planPolyData(const LidCutTarget& target) const
{
    if (target.planMeshName != "default") {
        return meshNamed(target.planMeshName);
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    return working ? working->polyData.Get() : nullptr;
}

// Feeds the plan function the same inputs as onAutoPreview but draws, stores and publishes
// nothing. A refused target, a missing mesh, an exception and a plan that is not ok all end in the
// same empty seat plan.
LidSeatPlan HsdLidHandler::plannedSeats() const
{
    LidSeatPlan seats;
    const LidCutTarget target = currentTarget();
    vtkPolyData* working = target.refusalKey.empty() ? planPolyData(target) : nullptr;
    if (!working || !computePlan_) {
        return seats;
    }
    LidPreviewPlan plan;
    plan.request = lastRequest_;
    plan.mesh = working; // the plan works on a copy of its own
    if (vtkPolyData* wall = target.solidMeshName.empty() ? nullptr : meshNamed(target.solidMeshName)) {
        plan.wall = mesh::deepCopyPolyData(wall);
    }
    readEarCentre(plan);
    plan.hinge = hinge_;
    plan.minCutEdgeMm = minCutEdgeMm_;
    try {
        computePlan_(plan);
    } catch (const std::exception&) {
        return seats;
    }
    if (!plan.ok) {
        return seats;
    }
    // The locks differ in point, frame and parts and share the plan's seam normal and cut width.
    // onPreviewReady pairs them the same way, so both have to change together or the seats kept
    // free here would differ from those announced later.
    const struct {
        const LidPoint& point;
        const LidLockFrame& frame;
        const LidLockResult& lock;
    } locks[2] = {{plan.seamPoint, plan.frame1, plan.lock1}, {plan.mirrorPoint, plan.frame2, plan.lock2}};
    for (const auto& lock : locks) {
        LidLockPlacement placement;
        placement.valid = true;
        placement.point = lock.point;
        placement.seamNormal = plan.seamNormal;
        placement.cutWidthMm = plan.request.cutWidthMm;
        placement.frame = lock.frame;
        placement.parts = appendLidParts(lock.lock);
        seats.locks.push_back(std::move(placement));
    }
    seats.seamLines = std::move(plan.seamPieces);
    seats.defined = true;
    return seats;
}

void HsdLidHandler::render()
{
    if (deps_.view) {
        deps_.view->render();
    }
}

void HsdLidHandler::readEarCentre(LidPreviewPlan& plan) const
{
    mesh::HeadMarkerHandler* heads = deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr;
    if (!heads) {
        return;
    }
    for (const std::shared_ptr<mesh::HeadMarker>& marker : heads->markers) {
        // The first marker of this type decides, even when its position cannot be read; the centre
        // then counts as unknown and Y is set to 0. Only the Y coordinate goes into the plan.
        if (marker && marker->type == kLidRightEarMarkerType) {
            double ear[3] = {0.0, 0.0, 0.0};
            plan.earCentreKnown = mesh::markerWorldPosition(marker.get(), ear);
            plan.earCentreY = plan.earCentreKnown ? ear[1] : 0.0;
            return;
        }
    }
}

void HsdLidHandler::onAutoPreview(const HsdLidAutoPreviewRequestedEvent& request)
{
    // Stored before any refusal, so plannedSeats works with the latest settings even when no
    // preview could be made.
    lastRequest_ = request;
    active_ = true;
    if (!subscribed_) {
        subscribeToEvents();
    }
    // Only one preview runs at a time and only the newest waiting request is kept: if B and then C
    // arrive while A is running, C overwrites B and is planned next.
    if (previewRunning_) {
        pendingRequest_ = request;
        pendingPreview_ = true;
        return;
    }
    LidCutTarget target = currentTarget();
    if (!target.refusalKey.empty()) {
        publishSeamStatus(target.refusalKey);
        return;
    }
    previewTarget_ = std::move(target);
    vtkPolyData* working = workingPolyData();
    if (!working) {
        publishSeamStatus("hsd_lid_status_no_mesh");
        return;
    }
    if (!deps_.dispatcher) {
        publishSeamStatus("hsd_lid_status_auto_failed");
        return;
    }

    auto plan = std::make_shared<LidPreviewPlan>();
    plan->request = request;
    // The worker gets its own copy: the working mesh may be edited on this thread meanwhile.
    plan->mesh = mesh::deepCopyPolyData(working);
    if (vtkPolyData* wall = previewTarget_.solidMeshName.empty() ? nullptr : meshNamed(previewTarget_.solidMeshName)) {
        plan->wall = mesh::deepCopyPolyData(wall);
    }
    // The pointer and the counts are kept for the comparison in onPreviewReady.
    plan->sourceMesh = working;
    plan->sourcePointCount = working->GetNumberOfPoints();
    plan->sourceCellCount = working->GetNumberOfCells();
    readEarCentre(*plan);
    plan->hinge = hinge_;
    plan->minCutEdgeMm = minCutEdgeMm_;
    // reset() raises the counter, which makes running previews stale: one started at 3 comes back
    // after a reset to 4 and is dropped.
    plan->requestId = requestCounter_;
    previewSource_.take(working);

    // Set before the event goes out, so a request made while listeners handle it is parked instead
    // of starting a second worker.
    previewRunning_ = true;
    core::publishOn(deps_.bus, HsdLidPreviewStartedEvent{});
    // The former worker has posted its answer already, or previewRunning_ would still be true, so
    // this waits at most for its last steps.
    waitForPreview();

    // The worker gets local copies of the dispatcher, the alive flag and the plan function,
    // because the members may change on the GUI thread meanwhile. It passes the handler's pointer
    // on to the posted callback without reading through it.
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    const LidPlanFunction compute = computePlan_;
    previewFuture_ = std::async(std::launch::async, [this, plan, alive, dispatcher, compute]() {
        try {
            if (compute) {
                compute(*plan);
            }
        } catch (const std::exception&) {
            // An exception leaving the task would stay unseen in the future, no answer would be
            // posted, and previewRunning_ would remain true. It therefore becomes a failed plan
            // that is reported like any other.
            plan->ok = false;
            plan->statusKey = "hsd_lid_status_auto_failed";
        }
        dispatcher->post(whileAlive(alive, [this, plan]() { onPreviewReady(plan); }));
    });
}

void HsdLidHandler::onPreviewReady(const std::shared_ptr<LidPreviewPlan>& plan)
{
    previewRunning_ = false;
    // A parked request comes before everything else: this answer is dropped, good or failed, and
    // the newer request is planned. previewRunning_ has to be false by now, or onAutoPreview would
    // park the request again.
    if (pendingPreview_) {
        pendingPreview_ = false;
        onAutoPreview(pendingRequest_);
        return;
    }
    if (plan->requestId != requestCounter_) {
        return;
    }
    vtkPolyData* working = workingPolyData();
    if (!working) {
        publishSeamStatus("hsd_lid_status_no_mesh");
        return;
    }
    // The same pointer does not prove the same content, as a mesh can be edited in place; the
    // counts and the stamp are compared too. On a mismatch the same request is planned again on
    // the present mesh instead of being reported as an error.
    if (working != plan->sourceMesh || working->GetNumberOfPoints() != plan->sourcePointCount ||
        working->GetNumberOfCells() != plan->sourceCellCount || !previewSource_.matches(working)) {
        onAutoPreview(plan->request);
        return;
    }
    if (!plan->ok) {
        publishSeamStatus(plan->statusKey);
        return;
    }

    // Has to come before the new state is stored, since it empties the seam pieces, actors and
    // locks. It also withdraws the seats of a lid applied earlier until this preview is applied.
    clearPreview();
    seamAlreadyCut_ = plan->seamAlreadyCut;
    // The value the plan ends with is an input of the next plan and is used by the seam check in
    // onSurfaceReplaced.
    minCutEdgeMm_ = plan->minCutEdgeMm;
    seamPieces_ = std::move(plan->seamPieces);
    cutWidthMm_ = plan->request.cutWidthMm;
    lockPreviews_.clear();
    const struct {
        const LidPoint& point;
        const LidLockFrame& frame;
        const LidLockResult& lock;
    } locks[2] = {{plan->seamPoint, plan->frame1, plan->lock1}, {plan->mirrorPoint, plan->frame2, plan->lock2}};
    for (const auto& lock : locks) {
        LidLockPreview preview;
        preview.placement.valid = true;
        preview.placement.point = lock.point;
        preview.placement.seamNormal = plan->seamNormal;
        preview.placement.cutWidthMm = cutWidthMm_;
        preview.placement.frame = lock.frame;
        preview.placement.parts = appendLidParts(lock.lock);
        // A lock without parts gets no actor but keeps its entry, so there are two entries after
        // every accepted plan and code that touches the actors has to check for null.
        if (preview.placement.parts) {
            preview.actor = lidActorFor(preview.placement.parts, kLidGhostColour, kLidGhostOpacity);
            if (deps_.view) {
                deps_.view->addProp(preview.actor);
            }
        }
        lockPreviews_.push_back(std::move(preview));
    }
    for (const LidPolyline& piece : seamPieces_) {
        if (vtkSmartPointer<vtkActor> tube = makeSeamTubeActor(piece, cutWidthMm_)) {
            if (deps_.view) {
                deps_.view->addProp(tube);
            }
            seamActors_.push_back(tube);
        }
    }
    render();
    seamValid_ = true;
    core::publishOn(deps_.bus, HsdLidSeamReadyEvent{true, "hsd_lid_status_auto_ready"});
}

// Reports a preview that could not be made. While an applied lid is shown, its locks and seats are
// kept and the given key is replaced by the one saying so; otherwise the old preview is cleared
// first.
void HsdLidHandler::publishSeamStatus(const std::string& key)
{
    if (applied_ && !lockPreviews_.empty()) {
        core::publishOn(deps_.bus, HsdLidSeamReadyEvent{false, "hsd_lid_status_keep_applied"});
        return;
    }
    clearPreview();
    core::publishOn(deps_.bus, HsdLidSeamReadyEvent{false, key});
}

void HsdLidHandler::removeSeamActors()
{
    if (deps_.view) {
        for (const vtkSmartPointer<vtkActor>& actor : seamActors_) {
            deps_.view->removeProp(actor);
        }
    }
    seamActors_.clear();
}

// Publishing an empty seat plan withdraws what an earlier apply announced. A preview still running
// is not affected and may bring its plan afterwards; reset() is what turns it away.
void HsdLidHandler::clearPreview()
{
    seamValid_ = false;
    seamPieces_.clear();
    removeSeamActors();
    if (deps_.view) {
        for (const LidLockPreview& lock : lockPreviews_) {
            if (lock.actor) {
                deps_.view->removeProp(lock.actor);
            }
        }
    }
    lockPreviews_.clear();
    applied_ = false;
    publishSeats(LidSeatPlan{});
    render();
}

void HsdLidHandler::reset()
{
    if (deps_.gate) {
        deps_.gate->forget(this);
    }
    ++requestCounter_;
    // onPreviewReady looks for a parked request before it compares the counter, so raising the
    // counter alone would still let that request start.
    pendingPreview_ = false;
    clearPreview();
}

void HsdLidHandler::onAutoApply()
{
    vtkPolyData* working = workingPolyData();
    if (!working) {
        core::publishOn(deps_.bus, HsdLidSeamCutFinishedEvent{false, "hsd_lid_status_no_mesh"});
        return;
    }
    // An empty list of seam pieces is accepted only when the plan found the seam already cut.
    if (previewRunning_ || !seamValid_ || lockPreviews_.empty() || (seamPieces_.empty() && !seamAlreadyCut_)) {
        core::publishOn(deps_.bus, HsdLidSeamCutFinishedEvent{false, "hsd_lid_status_auto_no_preview"});
        return;
    }
    // The target is asked for again because it may have changed since the preview. If it names
    // another plan mesh or another solid, the shown plan does not belong to it and the apply is
    // refused.
    const LidCutTarget target = currentTarget();
    if (!target.refusalKey.empty() || target.planMeshName != previewTarget_.planMeshName ||
        target.solidMeshName != previewTarget_.solidMeshName) {
        core::publishOn(deps_.bus,
                        HsdLidSeamCutFinishedEvent{false, target.refusalKey.empty() ? "hsd_lid_status_mesh_changed"
                                                                                    : target.refusalKey});
        return;
    }
    // The mesh names are equal here; storing the target picks up its present finishOnWorker.
    previewTarget_ = target;
    vtkPolyData* solid = target.solidMeshName.empty() ? nullptr : meshNamed(target.solidMeshName);
    if (!target.solidMeshName.empty() && !solid) {
        core::publishOn(deps_.bus, HsdLidSeamCutFinishedEvent{false, "hsd_lid_status_no_mesh"});
        return;
    }
    // Only without a solid: when the target has one, the split runs even if seamAlreadyCut_ is
    // set.
    if (seamAlreadyCut_ && !solid) {
        // The split already exists in the mesh: only the seats are announced.
        showApplied();
        return;
    }
    if (!deps_.gate || !deps_.dispatcher || !deps_.commandManager) {
        core::publishOn(deps_.bus, HsdLidSeamCutFinishedEvent{false, "hsd_lid_seam_status_failed"});
        return;
    }
    const auto busy = [this](const std::string& label) {
        core::publishOn(deps_.bus, HsdLidSeamCutBlockedEvent{label});
    };
    // The callback starts again at the top, so an apply that runs later repeats the checks of
    // mesh, preview and target. Once the gate is taken, every way out has to end in finishGateJob,
    // or the jobs after it would not get their turn.
    if (!deps_.gate->tryBegin(this, kGateLabel, whileAlive(alive_, [this]() { onAutoApply(); }), busy, alive_)) {
        return;
    }
    // A hold left in the member is given up first, so it cannot stand in the way of the new one.
    queueHold_.release();
    queueHold_ = core::CommandManager::AsyncJobHold::tryAcquire(*deps_.commandManager);
    // No worker will start that could pass the gate on later, so it is passed on here.
    if (!queueHold_) {
        core::publishOn(deps_.bus, core::HistoryMutationRejectedEvent{kOperationName, kOperationName});
        finishGateJob();
        return;
    }
    if (solid) {
        startSolidSplit(solid);
    } else {
        startSeamCut(working);
    }
}

void HsdLidHandler::startSolidSplit(vtkPolyData* solid)
{
    // Copy and stamp are taken together on the GUI thread, so the later comparison refers to
    // exactly the state that is split.
    const vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(solid);
    cutSource_.take(solid);
    // The plane goes through the first lock's point with the seam normal both locks share; the cut
    // width becomes the gap between the halves.
    const LidLockPlacement& first = lockPreviews_.front().placement;
    const LidPoint origin = first.point;
    const LidPoint normal = first.seamNormal;
    const double gapMm = cutWidthMm_;
    // Copied out because a new preview may replace previewTarget_ while the worker is running.
    const auto finishOnWorker = previewTarget_.finishOnWorker;
    core::publishOn(deps_.bus, HsdLidSeamCutStartedEvent{});
    cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
    waitForCut();

    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    // The split is given no cancel flag, so once started it runs to its end and the destructor
    // waits for it.
    applyFuture_ =
        std::async(std::launch::async, [this, alive, dispatcher, copy, origin, normal, gapMm, finishOnWorker]() {
            // An empty function stands for each failure on the worker: no split, no
            // finishOnWorker, or an exception.
            std::function<bool()> record;
            try {
                vtkSmartPointer<vtkPolyData> split = splitSolidAcrossPlane(copy, origin, normal, gapMm);
                if (split && finishOnWorker) {
                    record = finishOnWorker(std::move(split));
                }
            } catch (const std::exception&) {
                record = nullptr;
            }
            dispatcher->post(whileAlive(alive, [this, record]() { onSolidSplitResult(record); }));
        });
}

void HsdLidHandler::onSolidSplitResult(std::function<bool()> record)
{
    // Given up before record() runs, so the recording does not meet the handler's own hold on the
    // command queue.
    queueHold_.release();
    const char* failure = nullptr;
    // The order of the conditions matters: record() is called only once a result exists and the
    // solid still matches its stamp, so a solid changed during the split is not overwritten. On
    // failure the preview stays valid for another apply.
    if (!record) {
        failure = "hsd_lid_seam_status_failed";
    } else if (!cutSource_.matches(meshNamed(previewTarget_.solidMeshName))) {
        failure = "hsd_lid_status_mesh_changed";
    } else if (!record()) {
        failure = "hsd_lid_seam_status_failed";
    }
    if (failure) {
        core::publishOn(deps_.bus, HsdLidSeamCutFinishedEvent{false, failure});
        finishGateJob();
        return;
    }
    appliedPieces_ = seamPieces_;
    showApplied();
    finishGateJob();
}

void HsdLidHandler::startSeamCut(vtkPolyData* working)
{
    vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(working);
    cutSource_.take(working);
    // Pieces and width are copied because a preview finishing during the cut replaces the members.
    const std::vector<LidPolyline> pieces = seamPieces_;
    const double cutWidthMm = cutWidthMm_;
    core::publishOn(deps_.bus, HsdLidSeamCutStartedEvent{});
    // Each cut gets a flag of its own, shared with its worker; the destructor sets the newest one.
    cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
    waitForCut();

    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    core::EventBus* bus = deps_.bus;
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    const std::shared_ptr<std::atomic<bool>> cancel = cancelFlag_;
    // The copy is the task's alone and the cut comes back alone: VTK frees a polydata twice
    // when its last two references are released on two threads at once.
    applyFuture_ = std::async(std::launch::async, [this, alive, cancel, dispatcher, bus, copy = std::move(copy), pieces,
                                                   cutWidthMm]() mutable {
        // Runs on the worker, so each percentage is posted to the GUI thread and published there.
        const auto report = [alive, dispatcher, bus](int percent) {
            dispatcher->post(whileAlive(alive, [bus, percent]() {
                if (bus) {
                    bus->publish(HsdLidSeamCutProgressEvent{percent});
                }
            }));
        };
        vtkSmartPointer<vtkPolyData> result;
        try {
            result = cutSeamPieces(copy, pieces, cutWidthMm, report, cancel.get());
        } catch (const std::exception&) {
            result = nullptr;
        }
        copy = nullptr;
        dispatcher->post(whileAlive(alive, [this, result = std::move(result)]() { onSeamCutResult(result); }));
    });
}

void HsdLidHandler::finishGateJob()
{
    if (deps_.gate) {
        deps_.gate->finishAndRunNext(this);
    }
}

void HsdLidHandler::onSeamCutResult(vtkSmartPointer<vtkPolyData> mesh)
{
    queueHold_.release();
    // On a refusal the preview stays, so the user can apply again.
    const ShellCutCommit commit = commitShellCut(deps_, cutSource_, std::move(mesh));
    // Only Recorded counts as success. A changed source has its own message; any other outcome
    // gets the general failure.
    if (commit != ShellCutCommit::Recorded) {
        core::publishOn(deps_.bus, HsdLidSeamCutFinishedEvent{false, commit == ShellCutCommit::SourceChanged
                                                                         ? "hsd_lid_status_mesh_changed"
                                                                         : "hsd_lid_seam_status_failed"});
        finishGateJob();
        return;
    }
    appliedPieces_ = seamPieces_;
    showApplied();
    // The gate moves on last, so the next job starts after the seats and the result have been
    // announced.
    finishGateJob();
}

// The common end of all three ways to apply: seam cut, solid split and a seam that was there
// already. The seats go out before the finished event, so whoever reacts to that event can already
// have them. Clearing seamValid_ means another apply needs a new preview, while the pieces and
// locks remain for later checks.
void HsdLidHandler::showApplied()
{
    removeSeamActors();
    setLockGhostOpacity(kLidAppliedOpacity, true);
    applied_ = true;
    publishSeatDefined();
    seamValid_ = false;
    render();
    core::publishOn(deps_.bus, HsdLidSeamCutFinishedEvent{true, "hsd_lid_status_auto_done"});
}

void HsdLidHandler::publishSeatDefined()
{
    LidSeatPlan seats;
    seats.defined = !lockPreviews_.empty();
    for (const LidLockPreview& lock : lockPreviews_) {
        seats.locks.push_back(lock.placement);
    }
    // A plan that found the seam already cut may carry no pieces; the lines of the last recorded
    // cut are announced instead.
    seats.seamLines = seamPieces_.empty() ? appliedPieces_ : seamPieces_;
    publishSeats(std::move(seats));
}

void HsdLidHandler::publishSeats(const LidSeatPlan& seats)
{
    if (!deps_.bus) {
        return;
    }
    core::publishOn(deps_.bus, volumeSeatEvent(seats));
}

void HsdLidHandler::setLockGhostOpacity(double opacity, bool highlight)
{
    for (const LidLockPreview& lock : lockPreviews_) {
        if (!lock.actor) {
            continue;
        }
        lock.actor->GetProperty()->SetOpacity(opacity);
        if (highlight) {
            lock.actor->GetProperty()->SetColor(kLidAppliedColour[0], kLidAppliedColour[1], kLidAppliedColour[2]);
        }
    }
}

void HsdLidHandler::setLockGhostsVisible(bool visible)
{
    for (const LidLockPreview& lock : lockPreviews_) {
        if (lock.actor) {
            lock.actor->SetVisibility(visible ? 1 : 0);
        }
    }
}

// Decides what a new surface means for an applied lid. A closed shell hides the ghosts, a seam
// that is still cut shows them, and anything else clears the lid. Without an applied lid there is
// nothing to decide.
void HsdLidHandler::onSurfaceReplaced()
{
    if (lockPreviews_.empty() || !applied_) {
        return;
    }
    vtkPolyData* working = workingPolyData();
    if (!working) {
        return;
    }
    std::vector<LidBox> boxes;
    for (const LidLockPreview& lock : lockPreviews_) {
        vtkPolyData* parts = lock.placement.parts;
        if (!parts || parts->GetNumberOfPoints() == 0) {
            continue;
        }
        double b[6];
        parts->GetBounds(b);
        // Each box is the lock's bounds grown by 2 mm on every side, so 10 to 14 becomes 8 to 16.
        // Open edges inside the boxes are left out when checking whether the shell is closed.
        boxes.push_back({b[0] - kLidLockBoxMarginMm, b[1] + kLidLockBoxMarginMm, b[2] - kLidLockBoxMarginMm,
                         b[3] + kLidLockBoxMarginMm, b[4] - kLidLockBoxMarginMm, b[5] + kLidLockBoxMarginMm});
    }
    if (!hasBoundaryOutsideBoxes(working, boxes)) {
        // The shell was closed (the volume step): the locks are part of it now.
        setLockGhostsVisible(false);
        render();
        return;
    }
    const LidLockPlacement& first = lockPreviews_.front().placement;
    // Half the cut width plus 1 mm is passed as the distance, 1.4 mm for the default cut of 0.8
    // mm.
    if (isSeamCut(working, first.point, first.seamNormal, first.cutWidthMm / 2.0 + 1.0, minCutEdgeMm_)) {
        // An earlier volume step may have hidden the ghosts; with the seam open again they have to
        // reappear.
        setLockGhostsVisible(true);
        render();
        return;
    }
    // The surface is open but not along this seam, as after undoing the cut, so the locks go and
    // their seats are withdrawn.
    clearPreview();
}

} // namespace fendral::tools::shellfeatures
