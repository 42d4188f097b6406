#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// How the tool container makes the region push handler of the helmet design workspace from
// the workspace's GlobalContext and lets it subscribe.
std::vector<workspace::ToolRecipe> regionPushRecipes();

} // namespace fendral::tools
