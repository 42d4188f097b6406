/*
 * Turns clicks, drags and panel edits into plane cuts of the working mesh and shows each cut as a
 * coloured loop with two tilt handles. A finished change goes through a command to addRing,
 * removeRing or setRingPlane, while drag moves and previews call setRingPlane directly and leave
 * one command at the end. The first and last of these lead to requestCut, which queues the work
 * under the mutex of CutQueue; the result comes back through applyCutResult, where generation
 * numbers sort out late answers. Rings are looked up by id, because undo and redo destroy and
 * rebuild the Ring objects.
 */
#include "tools/measure/SideToolPerimeterRingTool.h"

#include "core/commands/CommandManager.h"
#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/InteractiveRenderThrottle.h"
#include "mesh/Mesh.h"
#include "mesh/ViewCoordinates.h"
#include "ui/measure/MeasurementEvents.h"
#include "viewport/InputEvents.h"

#include <QThreadPool>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools {

namespace measure = geometry::measure;

namespace {

// Exact comparison, for planes copied from one another: a drag that has not changed the plane
// gives bit-equal values, so no tolerance is needed.
bool samePlane(const measure::RingPlane& a, const measure::RingPlane& b)
{
    return a.origin == b.origin && a.sagittalTilt == b.sagittalTilt && a.coronalTilt == b.coronalTilt;
}

// Tolerant comparison for edits, whose height passes through a subtraction in publishRings and an
// addition in onEditRequested and may come back with a rounding error. Only z of the origin is
// compared, since an edit leaves x and y alone.
bool planeDiffers(const measure::RingPlane& a, const measure::RingPlane& b)
{
    return std::abs(a.origin[2] - b.origin[2]) > 1e-6 || std::abs(a.sagittalTilt - b.sagittalTilt) > 1e-6 ||
           std::abs(a.coronalTilt - b.coronalTilt) > 1e-6;
}

// Keeps the ring id over undo and redo, so that later commands in the history still find the ring
// they were made for. The tool is held by raw pointer and must outlive the command.
class AddPerimeterRingCommand : public core::ICommand {
public:
    AddPerimeterRingCommand(SideToolPerimeterRingTool* tool, int ringId, const std::array<double, 3>& point)
        : tool_(tool)
        , ringId_(ringId)
        , point_(point)
    { }
    void execute() override { add(); }
    void undo() override { tool_->removeRing(ringId_); }
    void redo() override { add(); }
    std::string name() const override { return "SIDE_TOOL_PERIMETER_RING_ADD"; }

private:
    // Starts again from the clicked point with a horizontal plane and centred false, so a redo
    // cuts from the click and centres the ring anew. Later plane changes are not lost: their own
    // commands redo them.
    void add()
    {
        measure::RingPlane plane;
        plane.origin = point_;
        tool_->addRing(ringId_, plane, point_, false);
    }
    SideToolPerimeterRingTool* tool_;
    int ringId_;
    std::array<double, 3> point_;
};

// Copies the ring's state when constructed, because execute destroys the Ring. The contour and
// handles are not stored; undo gets them from a new cut.
class RemovePerimeterRingCommand : public core::ICommand {
public:
    RemovePerimeterRingCommand(SideToolPerimeterRingTool* tool, const SideToolPerimeterRingTool::Ring& ring)
        : tool_(tool)
        , ringId_(ring.id)
        , plane_(ring.plane)
        , anchor_(ring.anchor)
        , centred_(ring.centred)
    { }
    void execute() override { tool_->removeRing(ringId_); }
    void undo() override { tool_->addRing(ringId_, plane_, anchor_, centred_); }
    void redo() override { tool_->removeRing(ringId_); }
    std::string name() const override { return "SIDE_TOOL_PERIMETER_RING_REMOVE"; }

private:
    SideToolPerimeterRingTool* tool_;
    int ringId_;
    measure::RingPlane plane_;
    std::array<double, 3> anchor_;
    bool centred_;
};

class SetPerimeterRingPlaneCommand : public core::ICommand {
public:
    SetPerimeterRingPlaneCommand(SideToolPerimeterRingTool* tool, int ringId, const measure::RingPlane& oldPlane,
                                 const measure::RingPlane& newPlane)
        : tool_(tool)
        , ringId_(ringId)
        , oldPlane_(oldPlane)
        , newPlane_(newPlane)
    { }
    void execute() override { apply(newPlane_); }
    void undo() override { apply(oldPlane_); }
    void redo() override { apply(newPlane_); }
    std::string name() const override { return "SIDE_TOOL_PERIMETER_RING_PLANE"; }

private:
    // Does nothing when the tool is inactive or the ring is gone, so stepping through older
    // history after a deactivation leaves the current rings alone. setRingPlane does not publish,
    // hence the explicit call.
    void apply(const measure::RingPlane& plane)
    {
        if (!tool_->isActive()) {
            return;
        }
        if (SideToolPerimeterRingTool::Ring* ring = tool_->findRing(ringId_)) {
            tool_->setRingPlane(*ring, plane);
            tool_->publishRings();
        }
    }
    SideToolPerimeterRingTool* tool_;
    int ringId_;
    measure::RingPlane oldPlane_;
    measure::RingPlane newPlane_;
};

// Builds a sphere of radius 3 in world units, hidden until updateRingAppearance finds its ring
// selected with valid handles. The colour given here stays; highlighting later changes only the
// ambient term, whose idle value is the same 0.18.
vtkSmartPointer<vtkActor> makeHandleActor(double r, double g, double b)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(3.0);
    sphere->SetThetaResolution(20);
    sphere->SetPhiResolution(20);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->SetAmbient(0.18);
    actor->SetVisibility(false);
    return actor;
}

// The cut worker: drains the queue, one ring at a time in ascending id, and posts each
// result to the GUI thread. It only ever reads the snapshot, never the live mesh.
void runCutWorker(const std::shared_ptr<SideToolPerimeterRingTool::CutQueue>& queue,
                  core::IMainThreadDispatcher* dispatcher, SideToolPerimeterRingTool* tool,
                  void (*apply)(SideToolPerimeterRingTool*, int, std::int64_t,
                                const std::shared_ptr<measure::RingCut>&))
{
    for (;;) {
        SideToolPerimeterRingTool::CutRequest request;
        vtkSmartPointer<vtkPolyData> snapshot;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            // The test and the reset of running share one lock. A request queued just before is
            // seen here; one queued just after finds running false and starts a new worker, so
            // none is left waiting.
            if (queue->pending.empty() || !queue->snapshot) {
                queue->pending.clear();
                queue->running = false;
                return;
            }
            // Taken out by value, so the slot is free for a newer request of the same ring while
            // this one is being cut.
            request = queue->pending.begin()->second;
            queue->pending.erase(queue->pending.begin());
            snapshot = queue->snapshot;
        }
        // Runs without the lock, so the GUI thread can go on queueing requests during a long cut.
        auto output = std::make_shared<measure::RingCut>(
            measure::computeRingCut(snapshot, request.origin, request.normal, request.seed));
        {
            // Let go under the lock the GUI thread replaces the snapshot under, and hand the
            // cut over alone: VTK frees a polydata twice when its last two references are
            // released on two threads at once.
            std::lock_guard<std::mutex> lock(queue->mutex);
            snapshot = nullptr;
        }
        // The closure shares ownership of the queue and can therefore read alive even after the
        // tool is destroyed; the tool pointer is used only if the flag is still set. This relies
        // on the tool being destroyed on the thread that runs the closure.
        dispatcher->post([queue, tool, request, output = std::move(output), apply]() {
            bool alive = false;
            {
                std::lock_guard<std::mutex> lock(queue->mutex);
                alive = queue->alive;
            }
            if (alive) {
                apply(tool, request.ringId, request.generation, output);
            }
        });
    }
}

} // namespace

// Lets the worker's closures reach the private result handler.
struct PerimeterRingResultAccess {
    static void apply(SideToolPerimeterRingTool* tool, int ringId, std::int64_t generation,
                      const std::shared_ptr<measure::RingCut>& output)
    {
        tool->applyCutResult(ringId, generation, output);
    }
};

// The queue is shared rather than owned outright, because a worker or a posted closure may still
// hold it when the tool goes away.
SideToolPerimeterRingTool::SideToolPerimeterRingTool(MeasureToolDeps deps)
    : deps_(std::move(deps))
    , cutQueue_(std::make_shared<CutQueue>())
{ }

// Does not wait for a running worker. With pending emptied it stops after its current cut, and
// alive set to false makes the closures already posted drop their results.
SideToolPerimeterRingTool::~SideToolPerimeterRingTool()
{
    {
        std::lock_guard<std::mutex> lock(cutQueue_->mutex);
        cutQueue_->alive = false;
        cutQueue_->pending.clear();
    }
    subscriptions_.clear();
    for (auto& ring : rings_) {
        destroyRingActors(*ring);
    }
}

// Subscribes once; a second call or a missing bus does nothing. The subscriptions stay in place
// while the tool is inactive, which is why each handler tests active_ first.
void SideToolPerimeterRingTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
    if (eventsRegistered_ || !bus) {
        return;
    }
    eventsRegistered_ = true;
    subscriptions_.add(bus, bus->subscribe<viewport::DistanceMeasurePointPickedEvent>(
                                [this](viewport::DistanceMeasurePointPickedEvent& e) {
                                    if (active_ && e.perimeter) {
                                        onPointPicked(e.position);
                                    }
                                }));
    subscriptions_.add(
        bus, bus->subscribe<viewport::PerimeterRingPointerEvent>([this](viewport::PerimeterRingPointerEvent& e) {
            if (active_) {
                onPointer(e.kind, e.ringId, e.part, e.x, e.y);
            }
        }));
    subscriptions_.add(
        bus, bus->subscribe<ui::PerimeterRingEditRequestedEvent>([this](ui::PerimeterRingEditRequestedEvent& e) {
            if (active_) {
                onEditRequested(e);
            }
        }));
    subscriptions_.add(
        bus, bus->subscribe<ui::PerimeterRingSelectRequestedEvent>([this](ui::PerimeterRingSelectRequestedEvent& e) {
            if (active_) {
                onSelectRequested(e.ringId);
            }
        }));
    subscriptions_.add(bus, bus->subscribe<viewport::PerimeterRingDeleteRequestedEvent>(
                                [this](viewport::PerimeterRingDeleteRequestedEvent& e) {
                                    if (active_) {
                                        onDeleteRequested(e.ringId);
                                    }
                                }));
}

void SideToolPerimeterRingTool::activate()
{
    // Set before the reset, so that the event published by resetRings already reports the tool as
    // active. nextRingId_ is not reset: an id from an earlier activation is not given to a new
    // ring, and old commands cannot hit it.
    active_ = true;
    resetRings();
}

void SideToolPerimeterRingTool::deactivate()
{
    // resetRings publishes while active_ is still true, so a second event follows to report the
    // inactive state.
    resetRings();
    active_ = false;
    publishRings();
    // Forgetting the source makes the first cut after the next activation take a fresh copy of the
    // mesh. Dropping the queue's snapshot below frees the memory and also ends a worker that comes
    // back for more.
    snapshotSource_ = nullptr;
    snapshotMTime_ = 0;
    std::lock_guard<std::mutex> lock(cutQueue_->mutex);
    cutQueue_->pending.clear();
    cutQueue_->snapshot = nullptr;
}

// The pointer stays valid while rings_ grows, as each Ring lives on the heap, but not past the
// removal of that ring. Ids start at 1, so -1 finds nothing.
SideToolPerimeterRingTool::Ring* SideToolPerimeterRingTool::findRing(int id)
{
    for (auto& ring : rings_) {
        if (ring->id == id) {
            return ring.get();
        }
    }
    return nullptr;
}

void SideToolPerimeterRingTool::onPointPicked(const std::array<double, 3>& point)
{
    // The limit is checked here and not again in addRing. An id is used up only after these tests
    // pass.
    if (dragging_ || static_cast<int>(rings_.size()) >= kMaxRings || !deps_.commandManager) {
        return;
    }
    const int id = nextRingId_++;
    deps_.commandManager->executeCommand(std::make_unique<AddPerimeterRingCommand>(this, id, point));
}

void SideToolPerimeterRingTool::onSelectRequested(int ringId)
{
    if (!findRing(ringId)) {
        return;
    }
    selectedRingId_ = ringId;
    // All rings are refreshed because two change at once: the old selection loses its colour and
    // handles, the new one gains them. Selecting is not an undoable step.
    for (auto& ring : rings_) {
        updateRingAppearance(*ring);
    }
    updatePickTargets();
    publishRings();
    render();
}

void SideToolPerimeterRingTool::onDeleteRequested(int ringId)
{
    if (dragging_ || !deps_.commandManager) {
        return;
    }
    // A negative id means the selected ring. With nothing selected this looks up -1, finds no ring
    // and creates no command.
    Ring* ring = findRing(ringId < 0 ? selectedRingId_ : ringId);
    if (ring) {
        deps_.commandManager->executeCommand(std::make_unique<RemovePerimeterRingCommand>(this, *ring));
    }
}

void SideToolPerimeterRingTool::addRing(int id, const measure::RingPlane& plane, const std::array<double, 3>& anchor,
                                        bool centred)
{
    if (!active_ || findRing(id)) {
        return;
    }
    auto ring = std::make_unique<Ring>();
    ring->id = id;
    ring->plane.origin = plane.origin;
    ring->plane.sagittalTilt = measure::clampRingTilt(plane.sagittalTilt);
    ring->plane.coronalTilt = measure::clampRingTilt(plane.coronalTilt);
    ring->anchor = anchor;
    ring->centred = centred;
    ring->sectionMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // Empty input until the first cut arrives, so the actor can be added to the renderer at once
    // without drawing anything.
    ring->sectionMapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    // The switch is global to all VTK mappers, while the relative offsets apply to this one.
    // Negative values pull the loop towards the viewer, so it does not flicker against the mesh
    // surface it lies on.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    ring->sectionMapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-2, -2);
    ring->sectionActor = vtkSmartPointer<vtkActor>::New();
    ring->sectionActor->SetMapper(ring->sectionMapper);
    ring->sectionActor->GetProperty()->SetColor(0.22, 0.74, 1.0);
    ring->sagittalHandleActor = makeHandleActor(0.95, 0.28, 0.28);
    ring->coronalHandleActor = makeHandleActor(0.3, 0.85, 0.35);
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        renderer->AddActor(ring->sectionActor);
        renderer->AddActor(ring->sagittalHandleActor);
        renderer->AddActor(ring->coronalHandleActor);
    }
    // Shuts out cuts requested for an earlier ring with the same id. If ring 2 asked for
    // generation 7, was removed and is restored while the counter is 7, the minimum is 8: the late
    // result 7 is dropped and the new request, number 8, is accepted.
    ring->minGeneration = requestCounter_ + 1;
    Ring& added = *ring;
    rings_.push_back(std::move(ring));
    // A restored ring brings its own id, so the counter is moved past it; it never goes back.
    nextRingId_ = std::max(nextRingId_, id + 1);
    selectedRingId_ = id;
    for (auto& each : rings_) {
        updateRingAppearance(*each);
    }
    updatePickTargets();
    // The ring must already be in rings_, since applyCutResult finds it by id and, without a
    // dispatcher, runs inside this call.
    requestCut(added);
    publishRings();
    render();
}

// The renderer holds its own references to the actors, so erasing the Ring alone would leave them
// on the screen.
void SideToolPerimeterRingTool::destroyRingActors(Ring& ring)
{
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        renderer->RemoveActor(ring.sectionActor);
        renderer->RemoveActor(ring.sagittalHandleActor);
        renderer->RemoveActor(ring.coronalHandleActor);
    }
}

void SideToolPerimeterRingTool::removeRing(int id)
{
    if (!active_) {
        return;
    }
    const auto found = std::find_if(rings_.begin(), rings_.end(), [id](const auto& ring) { return ring->id == id; });
    if (found == rings_.end()) {
        return;
    }
    destroyRingActors(**found);
    rings_.erase(found);
    {
        std::lock_guard<std::mutex> lock(cutQueue_->mutex);
        // Saves a cut nobody needs. One already being computed is discarded later, when
        // applyCutResult no longer finds the ring.
        cutQueue_->pending.erase(id);
    }
    if (dragging_ && dragRingId_ == id) {
        mesh::InteractiveRenderThrottle::instance().endInteraction(deps_.mainRenderer(), deps_.mainRenderWindow());
        dragging_ = false;
    }
    if (hoveredRingId_ == id) {
        hoveredRingId_ = -1;
    }
    if (selectedRingId_ == id) {
        // The selection falls back to the last ring in the list: of rings 1, 2 and 3, removing a
        // selected 3 selects 2. The others need a refresh only in this case.
        selectedRingId_ = rings_.empty() ? -1 : rings_.back()->id;
        for (auto& ring : rings_) {
            updateRingAppearance(*ring);
        }
    }
    updatePickTargets();
    publishRings();
    render();
}

// Changes the plane at once, while the loop on screen stays as it was until the new cut arrives.
// Tilts are clamped here; keeping the height within the mesh is left to the callers.
void SideToolPerimeterRingTool::setRingPlane(Ring& ring, const measure::RingPlane& plane)
{
    ring.plane.origin = plane.origin;
    ring.plane.sagittalTilt = measure::clampRingTilt(plane.sagittalTilt);
    ring.plane.coronalTilt = measure::clampRingTilt(plane.coronalTilt);
    requestCut(ring);
}

void SideToolPerimeterRingTool::requestCut(Ring& ring)
{
    mesh::Mesh* mesh = deps_.workingMesh();
    vtkPolyData* live = mesh ? mesh->polyData.Get() : nullptr;
    if (!live || live->GetNumberOfPoints() < 3) {
        return;
    }
    const bool sameSource = live == snapshotSource_.Get();
    // During a drag or a preview the snapshot is kept even if the mesh has been modified, so moves
    // do not each pay for a deep copy. Otherwise a changed modification time forces a new one.
    // snapshotSource_ holds a reference, so a new mesh cannot reuse the address and pass for the
    // old one.
    const bool keep = sameSource && ((dragging_ || editing_) || live->GetMTime() == snapshotMTime_);
    if (!keep) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(live);
        snapshotSource_ = live;
        snapshotMTime_ = live->GetMTime();
        std::lock_guard<std::mutex> lock(cutQueue_->mutex);
        cutQueue_->snapshot = std::move(copy);
    }
    CutRequest request;
    // One counter serves all rings, so a higher number means a later request whichever ring it
    // belongs to.
    request.generation = ++requestCounter_;
    request.ringId = ring.id;
    request.origin = ring.plane.origin;
    request.normal = measure::ringPlaneNormal(ring.plane.sagittalTilt, ring.plane.coronalTilt);
    // Until a successful cut has centred the ring, its seed is the clicked point; after that it is
    // the plane's origin, which moves with drags and edits.
    request.seed = ring.centred ? ring.plane.origin : ring.anchor;
    bool startWorker = false;
    {
        std::lock_guard<std::mutex> lock(cutQueue_->mutex);
        // Replaces a request of the same ring that is still waiting. Ten drag moves during one cut
        // thus leave a single request, the latest.
        cutQueue_->pending[ring.id] = request;
        if (!cutQueue_->running) {
            cutQueue_->running = true;
            startWorker = true;
        }
    }
    if (!startWorker) {
        return;
    }
    if (!deps_.dispatcher) {
        // Without a dispatcher there is no way back to the GUI thread: cut here.
        std::shared_ptr<CutQueue> queue = cutQueue_;
        std::vector<std::pair<CutRequest, std::shared_ptr<measure::RingCut>>> results;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            for (const auto& [id, pending] : queue->pending) {
                results.emplace_back(pending, nullptr);
            }
            // The queue is emptied and marked idle before the cuts run, because applying a result
            // publishes an event, and a handler that asks for another cut must be able to start
            // it.
            queue->pending.clear();
            queue->running = false;
        }
        for (auto& [pending, output] : results) {
            output = std::make_shared<measure::RingCut>(
                measure::computeRingCut(queue->snapshot, pending.origin, pending.normal, pending.seed));
            applyCutResult(pending.ringId, pending.generation, output);
        }
        return;
    }
    std::shared_ptr<CutQueue> queue = cutQueue_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    // The worker only passes the tool pointer on and does not use it itself, since the tool may be
    // destroyed while the cut runs.
    QThreadPool::globalInstance()->start(
        [queue, dispatcher, this]() { runCutWorker(queue, dispatcher, this, &PerimeterRingResultAccess::apply); });
}

void SideToolPerimeterRingTool::applyCutResult(int ringId, std::int64_t generation,
                                               const std::shared_ptr<measure::RingCut>& output)
{
    Ring* ring = active_ ? findRing(ringId) : nullptr;
    // Results may be late. With a minimum of 8 and generation 9 applied, 8 is dropped and 10 is
    // taken. A failed cut counts as applied too, so an older success cannot replace it.
    if (!ring || !output || generation < ring->minGeneration || generation <= ring->appliedGeneration) {
        return;
    }
    ring->appliedGeneration = generation;
    if (output->ok) {
        ring->sectionMapper->SetInputData(output->tube);
        ring->perimeter = output->perimeter;
        ring->hasContour = true;
        ring->sagittalHandle = output->maxYPoint;
        ring->coronalHandle = output->maxXPoint;
        ring->handlesValid = true;
        ring->sagittalHandleActor->SetPosition(output->maxYPoint.data());
        ring->coronalHandleActor->SetPosition(output->maxXPoint.data());
        // Done once, on the first successful cut: the plane passes through its origin, so later
        // tilts turn about the middle of the contour instead of the clicked point. Doing it on
        // each cut would shift the pivot during a drag.
        if (!ring->centred) {
            ring->plane.origin = output->centroid;
            ring->centred = true;
        }
    } else {
        // The old perimeter value stays in the ring, so readers must check hasContour before using
        // it. centred is left as it is, and the next cut uses the same kind of seed.
        ring->hasContour = false;
        ring->handlesValid = false;
        ring->sectionMapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    }
    updateRingAppearance(*ring);
    updatePickTargets();
    publishRings();
    render();
}

void SideToolPerimeterRingTool::updateRingAppearance(Ring& ring)
{
    // Part 0 is the loop, 1 the sagittal handle and 2 the coronal one. The highlight wins over the
    // selection colour, and a dragged part keeps it even when the pointer has moved off it.
    const bool hotSection =
        (hoveredRingId_ == ring.id && hoveredPart_ == 0) || (dragging_ && dragRingId_ == ring.id && dragPart_ == 0);
    const bool selected = ring.id == selectedRingId_;
    if (hotSection) {
        ring.sectionActor->GetProperty()->SetColor(1.0, 0.8, 0.25);
    } else if (selected) {
        ring.sectionActor->GetProperty()->SetColor(0.12, 0.85, 0.45);
    } else {
        ring.sectionActor->GetProperty()->SetColor(0.22, 0.74, 1.0);
    }
    const auto handleHot = [&](int part) {
        return (hoveredRingId_ == ring.id && hoveredPart_ == part) ||
               (dragging_ && dragRingId_ == ring.id && dragPart_ == part);
    };
    ring.sagittalHandleActor->SetVisibility(selected && ring.handlesValid);
    ring.coronalHandleActor->SetVisibility(selected && ring.handlesValid);
    ring.sagittalHandleActor->GetProperty()->SetAmbient(handleHot(1) ? 0.48 : 0.18);
    ring.coronalHandleActor->GetProperty()->SetAmbient(handleHot(2) ? 0.48 : 0.18);
}

// Must be called again after any change of selection, handles or ring list, as it hands over a
// complete new list. A ring without valid handles is left out entirely, loop included, for it has
// nothing to grab.
void SideToolPerimeterRingTool::updatePickTargets()
{
    std::vector<viewport::PerimeterRingTargets::Target> targets;
    for (const auto& ring : rings_) {
        if (!ring->handlesValid) {
            continue;
        }
        if (ring->id == selectedRingId_) {
            targets.push_back({ring->sagittalHandleActor, ring->id, 1});
            targets.push_back({ring->coronalHandleActor, ring->id, 2});
        }
        targets.push_back({ring->sectionActor, ring->id, 0});
    }
    deps_.publishRingTargets(std::move(targets));
}

// Returns false for a missing or empty mesh and then leaves both outputs untouched. VTK orders
// bounds as x, y and z pairs, so z is at 4 and 5.
bool SideToolPerimeterRingTool::meshZRange(double& zMin, double& zMax) const
{
    mesh::Mesh* mesh = deps_.workingMesh();
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0) {
        return false;
    }
    double bounds[6];
    mesh->polyData->GetBounds(bounds);
    zMin = bounds[4];
    zMax = bounds[5];
    return true;
}

void SideToolPerimeterRingTool::publishRings()
{
    double zMin = 0.0;
    double zMax = 0.0;
    const double bottom = meshZRange(zMin, zMax) ? zMin : 0.0;
    ui::PerimeterRingsUpdatedEvent event;
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        const Ring& ring = *rings_[i];
        // The second value is the position in the list and shifts when an earlier ring is removed;
        // the id does not. Height is measured from the bottom of the mesh: an origin at z 12 over
        // a bottom at -30 is published as 42.
        event.rings.push_back({ring.id, static_cast<std::int32_t>(i + 1), ring.perimeter, ring.hasContour,
                               ring.plane.origin[2] - bottom, ring.plane.sagittalTilt, ring.plane.coronalTilt});
    }
    event.selectedRingId = selectedRingId_;
    event.active = active_;
    if (deps_.eventBus) {
        deps_.eventBus->publish(event);
    }
}

void SideToolPerimeterRingTool::render()
{
    vtkRenderWindow* window = deps_.mainRenderWindow();
    if (!window) {
        return;
    }
    if (dragging_ || editing_) {
        mesh::InteractiveRenderThrottle::instance().beginInteractionOn(window, deps_.mainRenderer());
    } else {
        deps_.render();
    }
}

void SideToolPerimeterRingTool::resetRings()
{
    auto& throttle = mesh::InteractiveRenderThrottle::instance();
    if (dragging_) {
        throttle.endInteraction(deps_.mainRenderer(), deps_.mainRenderWindow());
        dragging_ = false;
    }
    // The actors have to leave the renderer before rings_ is cleared, since the handles to them
    // are lost with the rings.
    for (auto& ring : rings_) {
        destroyRingActors(*ring);
    }
    if (editing_) {
        editing_ = false;
        throttle.endInteraction(deps_.mainRenderer(), deps_.mainRenderWindow());
    }
    rings_.clear();
    selectedRingId_ = -1;
    hoveredRingId_ = -1;
    {
        std::lock_guard<std::mutex> lock(cutQueue_->mutex);
        cutQueue_->pending.clear();
    }
    updatePickTargets();
    publishRings();
    render();
}

void SideToolPerimeterRingTool::setHover(int ringId, int part)
{
    if (ringId == hoveredRingId_ && part == hoveredPart_) {
        return;
    }
    const int previous = hoveredRingId_;
    // Stored before the refresh, because updateRingAppearance reads these fields to choose the
    // colours. The ring left and the ring entered are both redrawn.
    hoveredRingId_ = ringId;
    hoveredPart_ = part;
    if (Ring* ring = findRing(previous)) {
        updateRingAppearance(*ring);
    }
    if (Ring* ring = findRing(ringId)) {
        updateRingAppearance(*ring);
    }
    mesh::InteractiveRenderThrottle::instance().renderIfDue(deps_.mainRenderWindow());
}

void SideToolPerimeterRingTool::onPointer(int kind, int ringId, int part, int x, int y)
{
    // The kinds are 0 for hovering, 1 for leaving, 2 for press, 3 for move and 4 for release.
    switch (kind) {
    case 0:
        setHover(ringId, part);
        break;
    case 1:
        setHover(-1, 0);
        break;
    case 2:
        beginDrag(ringId, part, x, y);
        break;
    case 3:
        dragTo(x, y);
        break;
    case 4:
        endDrag();
        break;
    default:
        break;
    }
}

void SideToolPerimeterRingTool::beginDrag(int ringId, int part, int x, int y)
{
    Ring* ring = findRing(ringId);
    if (!ring) {
        return;
    }
    selectedRingId_ = ringId;
    for (auto& each : rings_) {
        updateRingAppearance(*each);
    }
    updatePickTargets();
    // Handles are dragged along the vertical axis, the loop along the normal of its plane.
    std::array<double, 3> axis{0.0, 0.0, 1.0};
    std::array<double, 3> at{};
    if (part == 1) {
        // The signed distance from pivot to handle, in y here and in x for the other handle,
        // matching the maxYPoint and maxXPoint they were placed at. dragTo turns the vertical
        // travel into an angle with it.
        lever_ = ring->sagittalHandle[1] - ring->plane.origin[1];
        snap_.reset(ring->plane.sagittalTilt);
        at = ring->sagittalHandle;
    } else if (part == 2) {
        lever_ = ring->coronalHandle[0] - ring->plane.origin[0];
        snap_.reset(ring->plane.coronalTilt);
        at = ring->coronalHandle;
    } else if (part == 0) {
        axis = measure::ringPlaneNormal(ring->plane.sagittalTilt, ring->plane.coronalTilt);
        at = ring->plane.origin;
    } else {
        return;
    }
    vtkRenderer* renderer = deps_.mainRenderer();
    if (!renderer) {
        return;
    }
    // Projecting a step of one world unit from the grabbed point gives its length and direction in
    // pixels, which is the scale dragTo uses for the whole drag.
    const double tip[3] = {at[0] + axis[0], at[1] + axis[1], at[2] + axis[2]};
    const core::Vec3 from = mesh::worldToDisplay(renderer, at.data());
    const core::Vec3 to = mesh::worldToDisplay(renderer, tip);
    const double sx = to[0] - from[0];
    const double sy = to[1] - from[1];
    // Seen end-on, the axis has almost no length on the screen and dragTo would divide by nearly
    // zero, so no drag starts. The ring has been selected by then all the same.
    if (sx * sx + sy * sy <= 1e-6) {
        return;
    }
    dragRingId_ = ringId;
    dragPart_ = part;
    dragStartPlane_ = ring->plane;
    pressX_ = x;
    pressY_ = y;
    axisScreenX_ = sx;
    axisScreenY_ = sy;
    // Set after the last early return, so a refused drag leaves no interaction open for endDrag to
    // close.
    dragging_ = true;
    mesh::InteractiveRenderThrottle::instance().beginInteraction(renderer);
    publishRings();
}

void SideToolPerimeterRingTool::dragTo(int x, int y)
{
    if (!dragging_) {
        return;
    }
    Ring* ring = findRing(dragRingId_);
    if (!ring) {
        dragging_ = false;
        return;
    }
    // Projects the pointer's travel onto the axis on the screen, in world units. With an axis of
    // (0, 4) pixels per unit and a move of (3, 20), t is (0 + 80) / 16 = 5; the sideways 3 has no
    // effect.
    const double t = ((x - pressX_) * axisScreenX_ + (y - pressY_) * axisScreenY_) /
                     (axisScreenX_ * axisScreenX_ + axisScreenY_ * axisScreenY_);
    // Worked out from the plane at the press, not from the last move, so rounding errors do not
    // add up.
    measure::RingPlane plane = dragStartPlane_;
    if (dragPart_ == 1) {
        plane.sagittalTilt = snap_.apply(measure::dragTiltAngle(dragStartPlane_.sagittalTilt, lever_, t));
    } else if (dragPart_ == 2) {
        plane.coronalTilt = snap_.apply(measure::dragTiltAngle(dragStartPlane_.coronalTilt, lever_, t));
    } else {
        const auto normal = measure::ringPlaneNormal(dragStartPlane_.sagittalTilt, dragStartPlane_.coronalTilt);
        for (int k = 0; k < 3; ++k) {
            plane.origin[k] = dragStartPlane_.origin[k] + t * normal[k];
        }
        double zMin = 0.0;
        double zMax = 0.0;
        if (meshZRange(zMin, zMax)) {
            plane.origin[2] = std::clamp(plane.origin[2], zMin, zMax);
        }
    }
    if (samePlane(plane, ring->plane)) {
        return;
    }
    setRingPlane(*ring, plane);
}

void SideToolPerimeterRingTool::endDrag()
{
    if (!dragging_) {
        return;
    }
    // Cleared before the command runs, so that its cut checks the mesh for changes again and its
    // result is drawn by a normal render.
    dragging_ = false;
    mesh::InteractiveRenderThrottle::instance().endInteraction(deps_.mainRenderer(), deps_.mainRenderWindow());
    Ring* ring = findRing(dragRingId_);
    // The whole drag becomes one undo step from the plane at the press to the last one. A press
    // without movement leaves no entry.
    if (ring && !samePlane(ring->plane, dragStartPlane_) && deps_.commandManager) {
        deps_.commandManager->executeCommand(
            std::make_unique<SetPerimeterRingPlaneCommand>(this, ring->id, dragStartPlane_, ring->plane));
    }
    if (Ring* dragged = findRing(dragRingId_)) {
        updateRingAppearance(*dragged);
    }
    publishRings();
}

void SideToolPerimeterRingTool::onEditRequested(const ui::PerimeterRingEditRequestedEvent& e)
{
    Ring* ring = findRing(e.ringId);
    if (dragging_ || !ring) {
        return;
    }
    measure::RingPlane requested = ring->plane;
    double zMin = 0.0;
    double zMax = 0.0;
    if (e.hasHeight && meshZRange(zMin, zMax)) {
        // Undoes the offset of publishRings. With the mesh from -30 to 50, a height of 42 gives z
        // 12, and a height of 100 gives 70, which is clamped to 50.
        requested.origin[2] = std::clamp(zMin + e.height, zMin, zMax);
    }
    if (e.hasSagittalTilt) {
        requested.sagittalTilt = measure::clampRingTilt(e.sagittalTilt);
    }
    if (e.hasCoronalTilt) {
        requested.coronalTilt = measure::clampRingTilt(e.coronalTilt);
    }
    auto& throttle = mesh::InteractiveRenderThrottle::instance();
    if (e.preview) {
        // Only the first preview of a ring records the starting plane; the following ones must not
        // overwrite it, or undo would return to a preview value.
        if (!editing_ || editRingId_ != e.ringId) {
            editing_ = true;
            editRingId_ = e.ringId;
            editStartPlane_ = ring->plane;
            throttle.beginInteraction(deps_.mainRenderer());
        }
        if (planeDiffers(requested, ring->plane)) {
            setRingPlane(*ring, requested);
        }
        return;
    }
    measure::RingPlane oldPlane = ring->plane;
    if (editing_) {
        if (editRingId_ == e.ringId) {
            // Previews have already moved the ring, so its current plane is not what undo should
            // restore.
            oldPlane = editStartPlane_;
        }
        editing_ = false;
        throttle.endInteraction(deps_.mainRenderer(), deps_.mainRenderWindow());
    }
    if (planeDiffers(requested, oldPlane) && deps_.commandManager) {
        deps_.commandManager->executeCommand(
            std::make_unique<SetPerimeterRingPlaneCommand>(this, ring->id, oldPlane, requested));
    } else if (planeDiffers(requested, ring->plane)) {
        // Reached when the final value equals the starting one while the ring still shows a
        // preview: 10 previewed to 15 and confirmed as 10 is put back without an undo entry. It
        // also applies the edit when there is no command manager.
        setRingPlane(*ring, requested);
    }
}

} // namespace fendral::tools
