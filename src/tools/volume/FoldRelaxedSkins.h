#pragma once

#include "tools/volume/VolumeBuilder.h"

namespace fendral::tools::volume {

// VolumeBuilder::build with WallNormals::foldRelaxed: inner the prepared surface, outer its
// fold-relaxed offset.
VolumeBuildOutput buildFoldRelaxedSkins(const VolumeBuildInput& input);

} // namespace fendral::tools::volume
