/*
 * Looks up three head markers in the mesh model and copies their world positions into a landmark
 * record, each with its own known flag, so one missing marker does not hide the others.
 */
#include "tools/head/PlacedHeadLandmarks.h"

#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/HeadMarkerPlacement.h"

namespace fendral::tools::headanalysis {

geometry::head::EarLandmarks placedHeadLandmarks(mesh::IMeshModule* meshes)
{
    geometry::head::EarLandmarks landmarks;
    mesh::HeadMarkerHandler* markers = meshes ? meshes->headMarkerHandler() : nullptr;
    if (!markers)
        return landmarks;
    const auto take = [markers](int type, bool& known, std::array<double, 3>& at) {
        double world[3];
        const mesh::HeadMarker* marker = mesh::headMarkerOfType(*markers, type);
        // A missing marker stops the test before its position is asked for, and the landmark then
        // keeps its default coordinates.
        known = marker && mesh::markerWorldPosition(marker, world);
        if (known)
            at = {world[0], world[1], world[2]};
    };
    take(3, landmarks.leftKnown, landmarks.left);
    take(4, landmarks.rightKnown, landmarks.right);
    take(5, landmarks.nasionKnown, landmarks.nasion);
    return landmarks;
}

} // namespace fendral::tools::headanalysis
