#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

namespace crop {

// How the tool container makes the crop step: the crop line (support tool 0) and the crop
// handler, which shares the workspace's apply gate (made by the first part that needs it),
// and the trim-line handler that hands product trim lines to the crop as loops.
std::vector<workspace::ToolRecipe> cropStepRecipes();

} // namespace crop

} // namespace fendral::tools
