#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::shellfeatures {

// How the tool container makes the helmet design's layer manager, an owned handler that
// follows the layers panel whatever step is active.
std::vector<workspace::ToolRecipe> layerManagerRecipes();

} // namespace fendral::tools::shellfeatures
