#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

namespace volume {

// How the tool container makes the volume handler (tool "volume") and adapts it to the product.
std::vector<workspace::ToolRecipe> volumeStepRecipes();

} // namespace volume

} // namespace fendral::tools
