#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// The recipes of the side tools of the 3D view: the measurements (distance, perimeter
// rings, angle, volume), the vector measurement handler, the local brushes (smooth,
// remesh, inflate) and the lasso clean-up.
std::vector<workspace::ToolRecipe> measureToolRecipes();

} // namespace fendral::tools
