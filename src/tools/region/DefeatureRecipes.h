#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// How the tool container makes the defeature handler of the 3D view's toolbar from the
// workspace's GlobalContext and lets it subscribe.
std::vector<workspace::ToolRecipe> defeatureRecipes();

} // namespace fendral::tools
