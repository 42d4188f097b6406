#pragma once

#include <cstdint>

namespace fendral::mesh {

// Where a pick on a mesh landed (world coordinates), if it hit.
struct MeshPickResult {
    double position[3] = {0.0, 0.0, 0.0};
    bool hit = false;
};

// A pick that names what it hit: a marker id, a ring id or an alignment-ring axis.
struct IndexedPickResult {
    std::int32_t index = -1;
    double position[3] = {0.0, 0.0, 0.0};
    bool hit = false;
};

} // namespace fendral::mesh
