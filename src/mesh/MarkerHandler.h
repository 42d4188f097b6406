#pragma once

#include "mesh/IMeshHandler.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {

class Marker;

// Markers of the marker, crop and spline tools by id. Removing a marker asks the 3D view
// (on the given bus; not owned, may be null) to drop its actor. GUI thread only.
class MarkerHandler : public IMeshHandler {
public:
    using MarkerMap = std::map<std::int32_t, std::shared_ptr<Marker>>;

    explicit MarkerHandler(core::EventBus* bus = nullptr);
    ~MarkerHandler() override;

    Marker* getMarker(std::int32_t id) const;
    // Empties the marker's attachments, requests removal of its actor and erases it;
    // the other ids are not renumbered. Returns the number removed (0 or 1).
    std::size_t removeMarker(std::int32_t id);
    // 1 for an empty handler, else the highest id plus 1.
    std::int32_t nextMarkerId() const;
    // Inserts a marker of `markerShape` at loop position `index` (ids count from 1 in loop
    // order): it gets id index + 1 and every marker with an id above index moves up by one.
    // Its actor is added to no renderer. Returns the new id.
    std::int32_t insertMarkerAt(std::int32_t index, double x, double y, double z, double radius);
    // Removes the marker with this id as removeMarker does, then moves every marker with a
    // higher id down by one. A missing id changes nothing.
    void eraseMarkerAt(std::int32_t id);

    // The shape insertMarkerAt gives new markers: Marker::kSphere (0) or Marker::kCube (1).
    std::int32_t markerShape = 0;

    MarkerMap markers;

private:
    core::EventBus* bus_ = nullptr;
};

} // namespace fendral::mesh
