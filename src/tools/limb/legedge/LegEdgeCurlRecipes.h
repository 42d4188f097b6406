#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::legedge {

// How the tool container makes the leg edge curl handler (tool "leg_edge_curl") and
// subscribes it.
std::vector<workspace::ToolRecipe> legEdgeCurlRecipes();

} // namespace fendral::tools::legedge
