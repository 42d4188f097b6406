/*
 * Creates the handlers of the mesh model and turns view clicks into picks and bus events. Most
 * picks run through one shared picker, whose result stays in the picker until the next pick, so
 * each method reads it right after its own. A click for a marker first tries to grab an existing
 * one and only then looks for a place on the "default" mesh. The constructor only builds the
 * handlers; the module reacts to events once subscribeToEvents has been called.
 */
#include "mesh/MeshModule.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "mesh/AngleResultVisualizationHandler.h"
#include "mesh/AxesHandler.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/SceneEvents.h"
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::mesh {

namespace {

// Reach of a grab around the projected centre of a spline marker, in display pixels; a marker at
// exactly this distance is out of reach.
constexpr double kSplineMarkerGrabPixels = 18.0;
// Sent with both marker requests below, so markers placed by either kind of click ask for the same
// size.
constexpr double kPlacedMarkerRadius = 4.0;

} // namespace

MeshModule::MeshModule(core::EventBus* bus)
    : bus_(bus)
{
    createHandlers();
}

MeshModule::~MeshModule()
{
    // Done while the handlers still exist, because the subscribed lambdas capture this and use
    // them.
    subscriptions_.clear();
}

// Only the two marker handlers and the ring handler are given the bus here; the angle result
// handler gets it later, in subscribeToEvents.
void MeshModule::createHandlers()
{
    meshHandler_ = std::make_shared<MeshHandler>();
    markerHandler_ = std::make_shared<MarkerHandler>(bus_);
    secondMarkerHandler_ = std::make_shared<MarkerHandler>(bus_);
    splineMarkerHandler_ = std::make_shared<SplineMarkerHandler>();
    lineHandler_ = std::make_shared<LineHandler>();
    planeHandler_ = std::make_shared<PlaneHandler>();
    ringHandler_ = std::make_shared<RingHandler>(bus_);
    alignRingHandler_ = std::make_shared<AlignRingHandler>();
    headMarkerHandler_ = std::make_shared<HeadMarkerHandler>();
    axesHandler_ = std::make_shared<AxesHandler>();
    headLayerHandler_ = std::make_shared<HeadLayerHandler>();
    sideToolAngleToolMarkerHandler_ = std::make_shared<SideToolAngleToolMarkerHandler>();
    sideToolAngleToolLineHandler_ = std::make_shared<SideToolAngleToolLineHandler>();
    angleResultVisualizationHandler_ = std::make_shared<AngleResultVisualizationHandler>();
    anchorHandler_ = std::make_shared<AnchorHandler>();
}

// Goes through MeshHandler's own picker and leaves the result held by the shared picker untouched.
// A null mesh, as before the first load, is simply no hit.
MeshPickResult MeshModule::pickOnMesh(const Mesh* mesh, double x, double y, vtkRenderer* renderer)
{
    if (!mesh || !meshHandler_) {
        return {};
    }
    return meshHandler_->pickPoint(mesh, x, y, renderer);
}

// Returns whether a pick was run, not whether it met anything; callers check the cell id for that.
// The picker is made on first use, so it may be null until a call has returned true.
bool MeshModule::pickWithSharedPicker(double x, double y, vtkRenderer* renderer)
{
    if (!renderer) {
        return false;
    }
    if (!sharedPicker_) {
        sharedPicker_ = mesh::newViewCellPicker();
    }
    // Refreshed before the pick so that the picker does not search with a locator of a surface
    // that has since changed. Only stored meshes are handled here; markers and rings get no
    // locator from this loop.
    if (meshHandler_) {
        for (const auto& [name, mesh] : meshHandler_->meshes()) {
            if (mesh) {
                locatorCache_.refresh(sharedPicker_, mesh->polyData);
            }
        }
    }
    sharedPicker_->Pick(x, y, 0.0, renderer);
    return true;
}

MeshPickResult MeshModule::pickMesh(double x, double y, vtkRenderer* renderer)
{
    MeshPickResult result;
    // The pick has to stand first in this condition: when it returns false, sharedPicker_ may
    // still be null and the cell id must not be read.
    if (!pickWithSharedPicker(x, y, renderer) || !meshHandler_ || sharedPicker_->GetCellId() == -1) {
        return result;
    }
    vtkActor* picked = sharedPicker_->GetActor();
    // The picked actor must belong to a stored mesh. When the picker reports a marker or another
    // prop instead, the result stays without a hit, even if a mesh lies behind it.
    for (const auto& [name, mesh] : meshHandler_->meshes()) {
        if (mesh && picked && mesh->actor.GetPointer() == picked) {
            sharedPicker_->GetPickPosition(result.position);
            result.hit = true;
            break;
        }
    }
    return result;
}

// Looks for the picked actor among the markers first and then among the ring tubes. The index is
// the id in whichever map matched, and the result does not tell which of the two that was.
IndexedPickResult MeshModule::pickMarker(double x, double y, vtkRenderer* renderer)
{
    IndexedPickResult result;
    if (!pickWithSharedPicker(x, y, renderer) || sharedPicker_->GetCellId() == -1) {
        return result;
    }
    vtkActor* picked = sharedPicker_->GetActor();
    if (!picked) {
        return result;
    }
    auto hitWith = [&](std::int32_t id) {
        result.index = id;
        sharedPicker_->GetPickPosition(result.position);
        result.hit = true;
    };
    if (markerHandler_) {
        const MarkerHandler::MarkerMap markers = markerHandler_->markers;
        for (const auto& [id, marker] : markers) {
            if (marker && marker->mesh && marker->mesh->actor.GetPointer() == picked) {
                hitWith(id);
                return result;
            }
        }
    }
    if (ringHandler_) {
        const RingHandler::RingMap rings = ringHandler_->rings;
        for (const auto& [id, ring] : rings) {
            if (ring && ring->tube && ring->tube->actor.GetPointer() == picked) {
                hitWith(id);
                return result;
            }
        }
    }
    return result;
}

// The index is the position in the ring array, 0 to 2 for x, y and z. A ring that is not set is
// passed over.
IndexedPickResult MeshModule::pickAlignRing(double x, double y, vtkRenderer* renderer)
{
    IndexedPickResult result;
    if (!alignRingHandler_) {
        return result;
    }
    const auto rings = alignRingHandler_->rings;
    if (!pickWithSharedPicker(x, y, renderer) || sharedPicker_->GetCellId() == -1) {
        return result;
    }
    vtkActor* picked = sharedPicker_->GetActor();
    for (std::int32_t index = 0; index < 3; ++index) {
        const auto& ring = rings[static_cast<std::size_t>(index)];
        if (ring && picked && ring->actor.GetPointer() == picked) {
            result.index = index;
            sharedPicker_->GetPickPosition(result.position);
            result.hit = true;
            break;
        }
    }
    return result;
}

bool MeshModule::probeMarkerGrab(double x, double y, vtkRenderer* renderer)
{
    core::EventBus* bus = bus_;
    // Spline markers are tried only while the active tool is the one that shows them. They are
    // matched by distance on the display, not by a picked actor.
    if (splineMarkerHandler_ && splineMarkerHandler_->mode != core::ToolNone &&
        activeTool_ == splineMarkerHandler_->mode && renderer && !splineMarkerHandler_->entries.empty()) {
        double bestDistance = kSplineMarkerGrabPixels;
        const SplineMarkerHandler::Entry* best = nullptr;
        for (const auto& entry : splineMarkerHandler_->entries) {
            const core::Vec3 display = worldToDisplay(renderer, entry.position);
            const double distance = std::hypot(display[0] - x, display[1] - y);
            // The comparison is strict and the limit shrinks with each match, so the nearest entry
            // wins: of entries 10 and 6 pixels away the second is taken, and of two equally near
            // ones the first. Depth is ignored, so an entry behind a surface can be grabbed too.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = &entry;
            }
        }
        if (best) {
            if (bus) {
                bus->publish(SelectedMarkerForInteractorEvent{best->id});
            }
            // True means a marker was grabbed, even when there is no bus to announce it on.
            return true;
        }
    }
    // Reached also when the spline tool is active but no entry was near enough, so ordinary
    // markers and rings can still be grabbed.
    const IndexedPickResult picked = pickMarker(x, y, renderer);
    if (!picked.hit) {
        return false;
    }
    if (bus) {
        bus->publish(SelectedMarkerForInteractorEvent{picked.index});
    }
    return true;
}

void MeshModule::onMarkerClick(double x, double y, vtkRenderer* renderer)
{
    // Grabbing goes first, so a click on an existing marker or ring selects it and does not place
    // another marker on top.
    if (probeMarkerGrab(x, y, renderer)) {
        return;
    }
    const MeshPickResult picked = pickOnMesh(meshHandler_ ? meshHandler_->getMesh("default") : nullptr, x, y, renderer);
    if (!picked.hit) {
        return;
    }
    if (core::EventBus* bus = bus_) {
        // Both events carry the same world position: the first reports the click, the second asks
        // for a marker there.
        bus->publish(
            MeshInteractionEvent{picked.position[0], picked.position[1], picked.position[2], "marker", "click"});
        bus->publish(MarkerInsertOnSplineRequestedEvent{picked.position[0], picked.position[1], picked.position[2],
                                                        kPlacedMarkerRadius});
    }
}

// Unlike onMarkerClick this does not try to grab anything first. A marker in front of the mesh
// still blocks the click, because the pick then meets the marker's actor and not the mesh's.
void MeshModule::onInsolesRegionClick(double x, double y, vtkRenderer* renderer)
{
    const MeshPickResult picked = pickOnMesh(meshHandler_ ? meshHandler_->getMesh("default") : nullptr, x, y, renderer);
    if (!picked.hit) {
        return;
    }
    if (core::EventBus* bus = bus_) {
        bus->publish(InsolesRegionSelectionMarkerRequestedEvent{picked.position[0], picked.position[1],
                                                                picked.position[2], kPlacedMarkerRadius});
    }
}

// Run on every workspace step change. Markers and rings are removed, while head markers are only
// hidden and stay in their list.
void MeshModule::clearStepObjects()
{
    if (markerHandler_) {
        // A copy, because removeMarker works on the handler's own map. It also keeps the markers
        // alive and their number known until the event below is published.
        const MarkerHandler::MarkerMap markers = markerHandler_->markers;
        for (const auto& [id, marker] : markers) {
            if (marker && marker->mesh && marker->mesh->actor) {
                marker->mesh->actor->VisibilityOff();
            }
        }
        const auto count = static_cast<std::int32_t>(markers.size());
        if (!markers.empty()) {
            const std::int32_t highestId = markers.rbegin()->first;
            // Walks the whole id range and not just the ids in use: with markers 0, 2 and 5
            // removeMarker is called six times, and the published count is 3.
            for (std::int32_t id = 0; id <= highestId; ++id) {
                markerHandler_->removeMarker(id);
            }
        }
        if (count > 0 && bus_) {
            bus_->publish(MarkersBeingDeletedEvent{count});
        }
    }
    if (headMarkerHandler_) {
        for (const auto& marker : headMarkerHandler_->markers) {
            if (marker && marker->mesh && marker->mesh->actor) {
                marker->mesh->actor->VisibilityOff();
            }
        }
    }
    if (ringHandler_ && !ringHandler_->rings.empty()) {
        // Read before the loop, since removals change the map it comes from.
        const std::int32_t highestId = ringHandler_->rings.rbegin()->first;
        for (std::int32_t id = 1; id <= highestId; ++id) {
            ringHandler_->removeRing(id);
        }
    }
}

void MeshModule::subscribeToEvents()
{
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    core::EventBus* bus = bus_;
    if (bus) {
        subscriptions_.add(bus, bus->subscribe<workspaceStepChangedEvent>(
                                    [this](workspaceStepChangedEvent&) { clearStepObjects(); }, lifetime));
        // The result of the probe is dropped; whoever sent the event learns of a grab only through
        // SelectedMarkerForInteractorEvent.
        subscriptions_.add(
            bus,
            bus->subscribe<MarkerGrabProbeEvent>(
                [this](MarkerGrabProbeEvent& event) { probeMarkerGrab(event.x, event.y, event.renderer); }, lifetime));
        subscriptions_.add(
            bus, bus->subscribe<ClickedOnObjectForMarkerEvent>(
                     [this](ClickedOnObjectForMarkerEvent& event) { onMarkerClick(event.x, event.y, event.renderer); },
                     lifetime));
        // Keeps the tool id that probeMarkerGrab compares with the spline marker mode, so a grab
        // follows the last tool change announced on the bus.
        subscriptions_.add(bus,
                           bus->subscribe<core::ActiveToolChangedEvent>(
                               [this](core::ActiveToolChangedEvent& event) { activeTool_ = event.toolId; }, lifetime));
        subscriptions_.add(bus, bus->subscribe<ClickedOnObjectForInsolesRegionSelectionEvent>(
                                    [this](ClickedOnObjectForInsolesRegionSelectionEvent& event) {
                                        onInsolesRegionClick(event.x, event.y, event.renderer);
                                    },
                                    lifetime));
    }
    // From here on the calls are made without a bus as well; the identity watcher returns at once
    // when it is null.
    identityWatcher_.subscribe(bus);
    for (IMeshHandler* handler : std::initializer_list<IMeshHandler*>{meshHandler_.get(), markerHandler_.get(),
                                                                      secondMarkerHandler_.get(), ringHandler_.get()}) {
        if (handler) {
            handler->subscribeToMeshEvents();
        }
    }
    if (angleResultVisualizationHandler_) {
        angleResultVisualizationHandler_->registerEvents(bus);
    }
}

} // namespace fendral::mesh
