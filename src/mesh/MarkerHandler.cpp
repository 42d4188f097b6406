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
    return markers.empty() ? 1 : markers.rbegin()->first + 1;
}

} // namespace fendral::mesh
