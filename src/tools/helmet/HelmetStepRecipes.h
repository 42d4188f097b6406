#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// How the tool container of a head product makes the deformity handler (the deformity
// step's measurement and group suggestion) and the helmet smoothing tool (the crop page's
// smoothing button).
std::vector<workspace::ToolRecipe> helmetStepRecipes();

} // namespace fendral::tools
