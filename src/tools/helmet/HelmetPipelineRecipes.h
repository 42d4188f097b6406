#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::helmet {

// How the tool container of a head product makes the helmet design pipeline's handlers and
// the helmet workspace's timeline.
std::vector<workspace::ToolRecipe> helmetPipelineRecipes();

} // namespace fendral::tools::helmet
