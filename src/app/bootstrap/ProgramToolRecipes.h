#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::app {

// The recipes of every tool and handler the program has: the workspace layer's own and
// those of the tool families.
std::vector<workspace::ToolRecipe> programToolRecipes();

} // namespace fendral::app
