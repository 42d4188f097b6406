#pragma once

#include "viewport/input/ToolModeHandlerRecipe.h"
#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::scoliosis {

// How the tool container makes and subscribes the scoliosis handler (tool 62).
std::vector<workspace::ToolRecipe> scoliosisToolRecipes();

// The input router's entries for the tool modes of the scoliosis brace (ToolModeHandlerRecipe).
void addScoliosisToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& context,
                                  const viewport::ToolModeResources& resources);

} // namespace fendral::scoliosis
