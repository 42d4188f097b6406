#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::app {

// The recipes of every tool and handler the program has, family after family, each with the
// place its family gives it.
std::vector<workspace::ToolRecipe> programToolRecipes();

} // namespace fendral::app
