#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::flange {

// How the tool container makes the flange handler (tool "flange") and subscribes it.
std::vector<workspace::ToolRecipe> flangeStepRecipes();

} // namespace fendral::tools::flange
