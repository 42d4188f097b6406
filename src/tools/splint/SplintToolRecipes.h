#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::splint {

// How the tool container makes the splint grow and palmar cut handlers from the workspace's
// GlobalContext and lets them subscribe.
std::vector<workspace::ToolRecipe> splintToolRecipes();

} // namespace fendral::tools::splint
