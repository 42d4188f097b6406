/*
 * Narrows the working mesh around its rings through the ring tool and keeps what is needed to swap
 * the result out and in. Execute snapshots rings and mesh, loads ring copies and targets into the
 * tool, runs it, then shrinks and relabels the drawn loops and seats the rings again on the new
 * surface. The tool is given copies, while the RingHandler holds the rings themselves, so
 * fractions are carried back by ring id. Undo and redo replace the mesh first, then the rings,
 * then notify and draw.
 */
#include "mesh/commands/ConstrictionCommand.h"

#include "core/events/EventBus.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "mesh/commands/RingSeating.h"
#include "mesh/geom/ConvexEnvelope.h"

#include <QString>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace fendral::mesh {

namespace {

constexpr int kTubeSides = 32;

// Tube through the display points; a ring with fewer than 3 keeps its previous tube.
void refreshRingTube(Ring& ring)
{
    if (!ring.tube || ring.shapedPoints.size() <= 2) {
        return;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const Ring::Point& p : ring.shapedPoints) {
        points->InsertNextPoint(p.data());
    }
    const auto count = static_cast<vtkIdType>(ring.shapedPoints.size());
    auto line = vtkSmartPointer<vtkCellArray>::New();
    // The first point is listed again to close the loop: 4 points give a cell of 5 ids, 0 1 2 3 0.
    line->InsertNextCell(count + 1);
    for (vtkIdType i = 0; i < count; ++i) {
        line->InsertCellPoint(i);
    }
    line->InsertCellPoint(0);
    auto loop = vtkSmartPointer<vtkPolyData>::New();
    loop->SetPoints(points);
    loop->SetLines(line);

    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(loop);
    tube->SetNumberOfSides(kTubeSides);
    tube->SetRadius(ring.tubeRadius);
    tube->CappingOn();
    tube->Update();
    // Copied into the existing polydata, so that the tube keeps the same object and only its
    // contents change.
    ring.tube->polyData->DeepCopy(tube->GetOutput());
    ring.tube->polyData->Modified();
    if (ring.tube->actor && ring.tube->actor->GetMapper()) {
        ring.tube->actor->GetMapper()->Update();
    }
}

// Scales x and y towards the centre and leaves the height alone. With centre (10, 0) and fraction
// 0.1, the point (30, 5, 7) becomes (28, 4.5, 7). It starts from points, not from the previous
// shapedPoints, so repeated calls do not add up. A fraction of zero or less leaves the drawn loop
// as it is.
void constrictRing(Ring& ring, const double centre[2], double fraction)
{
    if (fraction <= 0.0 || ring.points.empty()) {
        return;
    }
    ring.shapedPoints.clear();
    for (const Ring::Point& p : ring.points) {
        ring.shapedPoints.push_back({(p[0] - centre[0]) * (1.0 - fraction) + centre[0],
                                     (p[1] - centre[1]) * (1.0 - fraction) + centre[1], p[2]});
    }
    refreshRingTube(ring);
}

} // namespace

std::vector<ConstrictionTarget> buildConstrictionTargets(const std::vector<std::shared_ptr<Ring>>& rings,
                                                         const std::vector<std::int32_t>& ringIds)
{
    std::vector<ConstrictionTarget> targets;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const Ring& ring = *rings[i];
        ConstrictionTarget target;
        if (ring.tube && ring.tube->actor) {
            const double* centre = ring.tube->actor->GetCenter();
            std::copy(centre, centre + 3, target.centre);
        }
        target.height = target.centre[2];
        // Percent to fraction: 15 becomes 0.15. applyRingConstrictions turns it back when it
        // stores the value in the ring.
        target.fraction = ring.constrictionPercent / 100.0;
        target.ringId = i < ringIds.size() ? ringIds[i] : static_cast<std::int32_t>(i);
        targets.push_back(target);
    }
    // Heights 95, 140, 120 end up as 140, 120, 95; rings at equal height keep their incoming
    // order.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const ConstrictionTarget& a, const ConstrictionTarget& b) { return a.height > b.height; });
    return targets;
}

void applyRingConstrictions(RingHandler& store, const double centre[2], const std::map<std::int32_t, double>& fractions)
{
    core::EventBus* bus = store.eventBus();
    for (const auto& [id, ring] : store.rings) {
        // A ring without an entry in fractions keeps its loop, value and label.
        const auto fraction = fractions.find(id);
        if (!ring || fraction == fractions.end()) {
            continue;
        }
        constrictRing(*ring, centre, fraction->second);
        ring->constrictionPercent = fraction->second * 100.0;
        ring->constrictionApplied = true;
        // Measured on the shrunk loop, so this has to follow constrictRing.
        const double perimeter = geom::tapeCircumference(ring->shapedPoints);
        if (bus) {
            bus->publish(LabelTextChangeRequestedEvent{ringLabelName(id),
                                                       ringLabelText(id, perimeter, ring->constrictionPercent)});
        }
    }
}

// Works in three passes: note what the rings must keep, empty the store, then build new rings on
// the surface and give the noted values back. The notes have to be complete before the first
// removal, since they are read from the rings being removed.
void reseatRingsOnMesh(RingHandler& store, vtkPolyData* surface)
{
    if (!surface || store.rings.empty()) {
        return;
    }
    struct Seat {
        std::int32_t id;
        double constrictionPercent;
        bool constrictionApplied;
        double perimeter;
        double centre[3];
        double tubeRadius;
        bool current;
    };
    std::vector<Seat> seats;
    for (const auto& [id, ring] : store.rings) {
        if (!ring || !ring->tube || !ring->tube->actor) {
            continue;
        }
        Seat seat{id,        ring->constrictionPercent, ring->constrictionApplied, ring->initialPerimeter,
                  {0, 0, 0}, ring->tubeRadius,          id == store.currentRingId};
        // Copied because GetCenter returns a pointer into the actor, which may go away with its
        // ring.
        const double* centre = ring->tube->actor->GetCenter();
        std::copy(centre, centre + 3, seat.centre);
        seats.push_back(seat);
    }
    // Ids are gathered first because removing entries while looping over the same container could
    // invalidate the loop's iterator.
    std::vector<std::int32_t> ids;
    for (const auto& entry : store.rings) {
        ids.push_back(entry.first);
    }
    for (std::int32_t id : ids) {
        store.removeRing(id);
    }
    core::EventBus* bus = store.eventBus();
    for (const Seat& seat : seats) {
        Ring* ring = addRingOnSurface(store, seat.id, seat.centre, seat.tubeRadius, surface);
        if (!ring) {
            continue;
        }
        ring->constrictionPercent = seat.constrictionPercent;
        ring->constrictionApplied = seat.constrictionApplied;
        ring->initialPerimeter = seat.perimeter;
        if (bus && ring->tube) {
            bus->publish(ActorAddRequestedEvent{ring->tube->actor});
        }
        if (seat.current) {
            store.currentRingId = seat.id;
        }
    }
    reorderRingsByHeight(store);
}

ConstrictionCommand::ConstrictionCommand(RingHandler* rings, IMeshModule* module, fendral::mesh::ISceneView* scene,
                                         RingToolHandle ringTool, std::function<void()> surfaceReplaced)
    : rings_(rings)
    , module_(module)
    , scene_(scene)
    , ringTool_(std::move(ringTool))
    , surfaceReplaced_(std::move(surfaceReplaced))
{ }

// The handle leads to a pointer, so null comes back both when the handle has expired and when the
// held pointer is null. The result does not keep the tool alive, so it is fetched anew for each
// use, not stored.
IRingTool* ConstrictionCommand::liveRingTool() const
{
    const std::shared_ptr<IRingTool*> held = ringTool_.lock();
    return held ? *held : nullptr;
}

void ConstrictionCommand::execute()
{
    Mesh* working = workingMesh(module_);
    IRingTool* tool = liveRingTool();
    if (!rings_ || !scene_ || !tool || !working || rings_->rings.empty()) {
        return;
    }
    // Both snapshots precede the tool's run and the rebuilding of the rings that follows it.
    ringsBefore_ = captureRings();
    meshBefore_ = std::make_shared<Mesh>(*working);
    tool->constrictionState().mesh = working->polyData;
    loadRingsIntoTool(*tool);
    tool->activate();
    tool->execute();
    applyRingVisuals(*tool);
    // Taken after reseating, so redo brings back the rings as seated on the narrowed surface.
    ringsAfter_ = captureRings();
    snapshotsTaken_ = true;
    if (surfaceReplaced_) {
        surfaceReplaced_();
    }
    scene_->render();
}

void ConstrictionCommand::undo()
{
    if (!meshBefore_ || !module_ || !scene_) {
        return;
    }
    // The mesh for redo is copied at undo, while ringsAfter_ stays as execute left it.
    if (const Mesh* working = workingMesh(module_)) {
        meshAfter_ = std::make_shared<Mesh>(*working);
    }
    showWorkingMesh(*meshBefore_);
    restoreRings(ringsBefore_);
    if (surfaceReplaced_) {
        surfaceReplaced_();
    }
    scene_->render();
}

void ConstrictionCommand::redo()
{
    if (!meshAfter_ || !module_ || !scene_) {
        return;
    }
    showWorkingMesh(*meshAfter_);
    restoreRings(ringsAfter_);
    if (surfaceReplaced_) {
        surfaceReplaced_();
    }
    scene_->render();
}

void ConstrictionCommand::showWorkingMesh(const Mesh& mesh)
{
    replaceWorkingMesh(module_, scene_, mesh);
}

RingSnapshot ConstrictionCommand::captureRings() const
{
    RingSnapshot snapshot;
    if (!rings_) {
        return snapshot;
    }
    snapshot.currentRingId = rings_->currentRingId;
    for (const auto& [id, ring] : rings_->rings) {
        // Null rings are left out here, which lets restoreRings dereference the entries unchecked.
        if (ring) {
            snapshot.entries.emplace_back(id, std::make_shared<Ring>(*ring));
        }
    }
    return snapshot;
}

// Hands out new Ring objects, so the snapshot's own stay out of the live set and can be restored
// again. A live tool takes over the whole job; without one the handler's rings are replaced
// directly.
void ConstrictionCommand::restoreRings(const RingSnapshot& snapshot)
{
    RingSnapshot fresh;
    fresh.currentRingId = snapshot.currentRingId;
    for (const auto& [id, ring] : snapshot.entries) {
        fresh.entries.emplace_back(id, std::make_shared<Ring>(*ring));
    }
    if (IRingTool* tool = liveRingTool()) {
        tool->applyRingSnapshot(fresh);
        return;
    }
    if (!rings_) {
        return;
    }
    std::vector<std::int32_t> ids;
    for (const auto& entry : rings_->rings) {
        ids.push_back(entry.first);
    }
    for (std::int32_t id : ids) {
        rings_->removeRing(id);
    }
    for (const auto& [id, ring] : fresh.entries) {
        rings_->rings[id] = ring;
    }
    rings_->currentRingId = fresh.currentRingId;
}

void ConstrictionCommand::loadRingsIntoTool(IRingTool& tool)
{
    IRingTool::ConstrictionState& state = tool.constrictionState();
    state.rings.clear();
    state.ringIds.clear();
    for (const auto& [id, ring] : rings_->rings) {
        // The two lists grow together, because buildConstrictionTargets pairs them by index.
        if (ring) {
            state.rings.push_back(std::make_shared<Ring>(*ring));
            state.ringIds.push_back(id);
        }
    }
    state.targets = buildConstrictionTargets(state.rings, state.ringIds);
}

void ConstrictionCommand::applyRingVisuals(IRingTool& tool)
{
    const IRingTool::ConstrictionState& state = tool.constrictionState();
    std::map<std::int32_t, double> fractions;
    // Targets are ordered by height, not by id, so the map restores the link to each ring.
    for (const ConstrictionTarget& target : state.targets) {
        fractions[target.ringId] = target.fraction;
    }
    applyRingConstrictions(*rings_, state.constrictionCentre, fractions);
    // Reseating comes last, since it discards the ring objects that were just shrunk and carries
    // their values over to new ones.
    if (Mesh* working = workingMesh(module_)) {
        reseatRingsOnMesh(*rings_, working->polyData);
    }
}

} // namespace fendral::mesh
