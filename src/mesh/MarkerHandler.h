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

    MarkerMap markers;

private:
    core::EventBus* bus_ = nullptr;
};

} // namespace fendral::mesh
