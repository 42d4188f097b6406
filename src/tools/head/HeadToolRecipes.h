#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::headanalysis {

// How the tool container makes the head alignment tool.
std::vector<workspace::ToolRecipe> headToolRecipes();

} // namespace fendral::tools::headanalysis
