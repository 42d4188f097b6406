#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::fingers {

// How the tool container makes the finger rotation tools: the selection handler (tool 27)
// and the rotation handler (tool 28), which is given the selection handler.
std::vector<workspace::ToolRecipe> fingerRotationRecipes();

} // namespace fendral::tools::fingers
