/*
 * Keeps markers in a map ordered by id and renumbers them when one is inserted or erased in the
 * middle. Renumbering moves the pointers to new keys and leaves the Marker objects alone, so an id
 * a caller has kept may afterwards name another marker.
 */
#include "mesh/MarkerHandler.h"

#include "core/events/EventBus.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/SceneEvents.h"

#include <vtkActor.h>

namespace fendral::mesh {

MarkerHandler::MarkerHandler(core::EventBus* bus)
    : bus_(bus)
{ }

MarkerHandler::~MarkerHandler() = default;

Marker* MarkerHandler::getMarker(std::int32_t id) const
{
    const auto it = markers.find(id);
    return it == markers.end() ? nullptr : it->second.get();
}

std::size_t MarkerHandler::removeMarker(std::int32_t id)
{
    const auto it = markers.find(id);
    if (it == markers.end()) {
        return 0;
    }
    // Keep the marker alive until its actor has been handed over.
    const std::shared_ptr<Marker> marker = it->second;
    if (marker && marker->mesh) {
        marker->mesh->attachments.clear();
        if (bus_) {
            bus_->publish(ActorRemoveRequestedEvent{marker->mesh->actor});
        }
    }
    markers.erase(id);
    return 1;
}

std::int32_t MarkerHandler::nextMarkerId() const
{
    // The last key is the highest: ids 1, 2 and 5 give 6, and gaps are not reused.
    return markers.empty() ? 1 : markers.rbegin()->first + 1;
}

namespace {

// Moves every marker with an id of `from` or more by `step` (+1 or -1), keeping the order.
void shiftIdsFrom(MarkerHandler::MarkerMap& markers, std::int32_t from, int step)
{
    // A second map is filled because moving keys in place could overwrite a neighbour that has not
    // moved yet.
    MarkerHandler::MarkerMap shifted;
    for (auto& [id, marker] : markers) {
        shifted[id >= from ? id + step : id] = std::move(marker);
    }
    markers = std::move(shifted);
}

} // namespace

std::int32_t MarkerHandler::insertMarkerAt(std::int32_t index, double x, double y, double z, double radius)
{
    const std::int32_t id = index + 1;
    // The slot must be freed first, or the assignment below would replace the marker that holds
    // this id. Index 1 with ids 1, 2, 3 leaves 1, 3, 4 and frees 2.
    shiftIdsFrom(markers, id, +1);
    markers[id] = std::make_shared<Marker>(x, y, z, radius, markerShape);
    return id;
}

void MarkerHandler::eraseMarkerAt(std::int32_t id)
{
    if (removeMarker(id) == 0) {
        return;
    }
    shiftIdsFrom(markers, id + 1, -1);
}

} // namespace fendral::mesh
