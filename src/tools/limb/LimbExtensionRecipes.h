#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::limb {

// How the tool container makes the limb lengthening handler (tool "limb_lengthening") and the
// anchor extension handler (tool "anchor_extension") and subscribes them.
std::vector<workspace::ToolRecipe> limbExtensionRecipes();

} // namespace fendral::tools::limb
