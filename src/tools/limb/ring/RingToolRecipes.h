#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::limb {

// How the tool container makes the ring tool (tool "constriction") and subscribes it.
std::vector<workspace::ToolRecipe> ringToolRecipes();

} // namespace fendral::tools::limb
