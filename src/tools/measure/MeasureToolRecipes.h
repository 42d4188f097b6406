#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// The recipes of the side tools of the 3D view: the measurements (distance, perimeter
// rings, angle, volume), the vector measurement handler and the local brushes (smooth,
// remesh, inflate).
std::vector<workspace::ToolRecipe> measureToolRecipes();

} // namespace fendral::tools
