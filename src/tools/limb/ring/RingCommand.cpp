#include "tools/limb/ring/RingCommand.h"

#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/RingHandler.h"
#include "mesh/commands/RingSeating.h"
#include "mesh/geom/ConvexEnvelope.h"
#include "tools/limb/ring/RingLabel.h"
#include "ui/panels/RingEvents.h"

#include <vtkActor.h>
#include <vtkGenericCell.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <utility>

namespace fendral::tools::limb {

mesh::RingSnapshot snapshotOfRings(const mesh::RingHandler* store)
{
    mesh::RingSnapshot snapshot;
    if (!store) {
        return snapshot;
    }
    snapshot.currentRingId = store->currentRingId;
    for (const auto& [id, ring] : store->rings) {
        if (ring) {
            snapshot.entries.emplace_back(id, std::make_shared<mesh::Ring>(*ring));
        }
    }
    return snapshot;
}

void putBackRings(mesh::RingHandler& store, mesh::ISceneView& scene, const mesh::RingSnapshot& snapshot)
{
    std::vector<std::int32_t> ids;
    for (const auto& entry : store.rings) {
        ids.push_back(entry.first);
    }
    for (std::int32_t id : ids) {
        store.removeRing(id);
    }
    for (const auto& [id, ring] : snapshot.entries) {
        if (!ring) {
            continue;
        }
        auto copy = std::make_shared<mesh::Ring>(*ring);
        store.rings[id] = copy;
        if (copy->tube && copy->tube->actor) {
            scene.addProp(copy->tube->actor);
        }
    }
    store.currentRingId = snapshot.currentRingId;
}

mesh::Ring::Point tubeCentre(const mesh::Ring& ring)
{
    if (!ring.tube || !ring.tube->actor) {
        return {0.0, 0.0, 0.0};
    }
    const double* centre = ring.tube->actor->GetCenter();
    return {centre[0], centre[1], centre[2]};
}

RingCommand::RingCommand(mesh::ISceneView* sceneView, mesh::IMeshModule* meshModule,
                         const mesh::Ring::Point& clickPoint, bool clickValid, double tubeRadius, bool placeGroup,
                         std::vector<double> groupOffsets)
    : sceneView_(sceneView)
    , meshModule_(meshModule)
    , clickPoint_(clickPoint)
    , clickValid_(clickValid)
    , tubeRadius_(tubeRadius)
    , placeGroup_(placeGroup)
    , groupOffsets_(std::move(groupOffsets))
{ }

void RingCommand::execute()
{
    mesh::RingHandler* store = meshModule_ ? meshModule_->ringHandler() : nullptr;
    mesh::Mesh* working =
        meshModule_ && meshModule_->meshHandler() ? meshModule_->meshHandler()->getMesh("default") : nullptr;
    if (!sceneView_ || !store || !clickValid_ || !working || !working->polyData) {
        return;
    }
    ringsBefore_ = takeRingSnapshot();
    addRingAt(clickPoint_);
    if (placeGroup_ && working->polyData->GetNumberOfCells() > 0) {
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(working->polyData);
        locator->BuildLocator();
        auto cell = vtkSmartPointer<vtkGenericCell>::New();
        for (double offset : groupOffsets_) {
            const double lowered[3] = {clickPoint_[0], clickPoint_[1], clickPoint_[2] - offset};
            mesh::Ring::Point nearest{};
            vtkIdType cellId = -1;
            int subId = 0;
            double distance2 = 0.0;
            locator->FindClosestPoint(lowered, nearest.data(), cell, cellId, subId, distance2);
            if (cellId >= 0) {
                addRingAt(nearest);
            }
        }
    }
    // Renumbered here already, so redo brings back the ids the user saw after the click.
    mesh::reorderRingsByHeight(*store);
    ringsAfter_ = takeRingSnapshot();
    executed_ = true;
}

void RingCommand::undo()
{
    if (executed_) {
        restoreRingSnapshot(ringsBefore_);
    }
}

void RingCommand::redo()
{
    if (executed_) {
        restoreRingSnapshot(ringsAfter_);
    }
}

mesh::RingSnapshot RingCommand::takeRingSnapshot() const
{
    return snapshotOfRings(meshModule_ ? meshModule_->ringHandler() : nullptr);
}

void RingCommand::addRingAt(const mesh::Ring::Point& point)
{
    mesh::RingHandler* store = meshModule_->ringHandler();
    mesh::Mesh* working = meshModule_->meshHandler()->getMesh("default");
    const std::int32_t id = store->rings.empty() ? 1 : store->rings.rbegin()->first + 1;
    mesh::Ring* ring = mesh::addRingOnSurface(*store, id, point.data(), tubeRadius_, working->polyData);
    if (!ring) {
        return;
    }
    if (ring->tube && ring->tube->actor) {
        sceneView_->addProp(ring->tube->actor);
    }
    attachRingLabel(store->eventBus(), id, mesh::ringLabelText(id, ring->initialPerimeter, 0.0), point.data());
    sceneView_->render();
}

void RingCommand::restoreRingSnapshot(const mesh::RingSnapshot& snapshot)
{
    mesh::RingHandler* store = meshModule_ ? meshModule_->ringHandler() : nullptr;
    if (!store || !sceneView_) {
        return;
    }
    putBackRings(*store, *sceneView_, snapshot);
    core::EventBus* bus = store->eventBus();
    for (const auto& [id, ring] : store->rings) {
        const mesh::Ring::Point at = tubeCentre(*ring);
        attachRingLabel(bus, id, mesh::ringLabelText(id, mesh::geom::tapeCircumference(ring->shapedPoints), 0.0),
                        at.data());
    }
    if (bus) {
        const auto selected = store->rings.find(store->currentRingId);
        const double percent = selected != store->rings.end() ? selected->second->constrictionPercent : 0.0;
        bus->publish(ui::LoadRingConstrictionPercentageEvent{percent});
        bus->publish(ui::RingUiStateRequestedEvent{});
    }
    sceneView_->render();
}

} // namespace fendral::tools::limb
