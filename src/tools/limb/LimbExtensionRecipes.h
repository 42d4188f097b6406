#pragma once

#include "viewport/input/ToolModeHandlerRecipe.h"
#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::limb {

// How the tool container makes the limb lengthening handler (tool "limb_lengthening") and the
// anchor extension handler (tool "anchor_extension") and subscribes them.
std::vector<workspace::ToolRecipe> limbExtensionRecipes();

// The input router's entries for the tool modes of the limb (ToolModeHandlerRecipe).
void addLimbToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& context,
                             const viewport::ToolModeResources& resources);

} // namespace fendral::tools::limb
