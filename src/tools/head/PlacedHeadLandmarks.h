#pragma once

#include "geometry/head/CranialIndices.h"

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::headanalysis {

// The ears and the nasion placed on the working head (marker types 3 left ear, 4 right ear,
// 5 nasion; the first of each type), where they are shown. Nothing known without a mesh model,
// its marker handler or the markers. GUI thread.
geometry::head::EarLandmarks placedHeadLandmarks(mesh::IMeshModule* meshes);

} // namespace fendral::tools::headanalysis
