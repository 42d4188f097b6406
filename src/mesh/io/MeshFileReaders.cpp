/*
 * Tests a RawMesh against its own rules, first the cheap sizes and then each offset, corner index
 * and coordinate, and stops at the first one broken.
 */
#include "mesh/io/MeshFileReaders.h"

#include <cmath>

namespace fendral::mesh {

bool rawMeshIsConsistent(const RawMesh& mesh)
{
    const std::size_t points = mesh.pointCount();
    // The test for empty offsets must come before front() and polygonCount(), which takes one from
    // their number and would wrap for none.
    if (mesh.points.size() % 3 != 0 || mesh.polygonOffsets.empty() || mesh.polygonOffsets.front() != 0 ||
        mesh.polygonCount() == 0 || mesh.polygonOffsets.back() != static_cast<std::int64_t>(mesh.connectivity.size())) {
        return false;
    }
    // As the first offset is 0 and the last the size of connectivity, steps of 3 or more keep
    // those between in range too.
    for (std::size_t i = 1; i < mesh.polygonOffsets.size(); ++i) {
        if (mesh.polygonOffsets[i] - mesh.polygonOffsets[i - 1] < 3) {
            return false;
        }
    }
    for (const std::int64_t id : mesh.connectivity) {
        if (id < 0 || static_cast<std::uint64_t>(id) >= points) {
            return false;
        }
    }
    for (const float coordinate : mesh.points) {
        if (!std::isfinite(coordinate)) {
            return false;
        }
    }
    const bool colourCountOk = (mesh.colourComponents == 0 && mesh.colours.empty()) ||
                               ((mesh.colourComponents == 3 || mesh.colourComponents == 4) &&
                                mesh.colours.size() == points * static_cast<std::size_t>(mesh.colourComponents));
    return colourCountOk && (mesh.normals.empty() || mesh.normals.size() == 3 * points) &&
           (mesh.textureCoordinates.empty() || mesh.textureCoordinates.size() == 2 * points);
}

} // namespace fendral::mesh
