#pragma once

#include "viewport/input/ToolModeHandlerRecipe.h"
#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::splint {

// How the tool container makes the splint grow and palmar cut handlers from the workspace's
// GlobalContext and lets them subscribe.
std::vector<workspace::ToolRecipe> splintToolRecipes();

// The input router's entries for the tool modes of the splint (ToolModeHandlerRecipe).
void addSplintToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& context,
                               const viewport::ToolModeResources& resources);

} // namespace fendral::tools::splint
