#pragma once

#include "viewport/input/ToolModeHandlerRecipe.h"
#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::insoles {

// How the tool container makes the insole landmark parts: the workspace's foot landmark
// store (an owned handler, made before the trim-line handler that reads it) and the
// landmark handler (tool 63) of the alignment and measurement steps, the sole alignment
// (tool 29), the shell (tool 30), the arch fill (tool 64), and the AFO alignment (tool 59) and
// toe cap (tool 53) handlers of the AFO and insole workspaces.
std::vector<workspace::ToolRecipe> insolesStepRecipes();

// The input router's entries for the tool modes of the insoles and the AFO (ToolModeHandlerRecipe).
void addInsolesToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& context,
                                const viewport::ToolModeResources& resources);

} // namespace fendral::tools::insoles
