/*
 * Finds, removes and places head markers by type in the handler's list, where placing one first
 * clears out the markers of the same type.
 */
#include "mesh/commands/HeadMarkerPlacement.h"

#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"

#include <vtkActor.h>
#include <vtkProperty.h>

#include <algorithm>
#include <array>
#include <memory>

namespace fendral::mesh {

namespace {

// Indexed by marker type, so type 3 is drawn in (1, 1, 0); a type that placeHeadMarker accepts
// needs a row here.
constexpr std::array<std::array<double, 3>, 6> kTypeColours{{
    {0.0, 1.0, 0.0},
    {0.0, 0.0, 1.0},
    {1.0, 0.0, 0.0},
    {1.0, 1.0, 0.0},
    {1.0, 0.0, 1.0},
    {0.0, 1.0, 1.0},
}};

} // namespace

// The handler's list shares ownership of the marker, so use the returned pointer only while the
// marker stays listed.
HeadMarker* headMarkerOfType(const HeadMarkerHandler& handler, std::int32_t type)
{
    for (const auto& marker : handler.markers) {
        if (marker && marker->type == type) {
            return marker.get();
        }
    }
    return nullptr;
}

void removeHeadMarkersOfType(HeadMarkerHandler& handler, std::int32_t type)
{
    auto& markers = handler.markers;
    markers.erase(std::remove_if(markers.begin(), markers.end(),
                                 [type](const std::shared_ptr<HeadMarker>& m) { return m && m->type == type; }),
                  markers.end());
}

HeadMarker* placeHeadMarker(HeadMarkerHandler& handler, std::int32_t type, double x, double y, double z)
{
    removeHeadMarkersOfType(handler, type);
    // The old marker is already gone at this point, so an out-of-range type returns null but has
    // still cleared its entries.
    if (type < 0 || type >= kNoHeadMarkerType) {
        return nullptr;
    }
    auto marker = std::make_shared<HeadMarker>(x, y, z, kHeadMarkerRadius, type);
    const auto& colour = kTypeColours[static_cast<std::size_t>(type)];
    marker->mesh->actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    handler.markers.push_back(marker);
    return marker.get();
}

} // namespace fendral::mesh
