#pragma once

#include "workspace/ToolCreationPlan.h"

#include <functional>
#include <string>
#include <vector>

namespace fendral::workspace {

class ToolContainer;

// How the tool container makes one part and lets it subscribe: create builds the object
// with its dependency record and hands it to the container (addTool, addSupportTool or
// own); subscribe makes its bus subscriptions; reconfigure adapts it to the product name
// of a WorkspaceSelectedEvent. Empty operations are skipped.
struct ToolRecipe {
    ContainerPart part;
    std::function<void(ToolContainer&)> create;
    std::function<void(ToolContainer&)> subscribe;
    std::function<void(ToolContainer&, const std::string& productName)> reconfigure;
};

// The recipes of every tool and handler the program has, one entry each. A part of the
// creation plan without a recipe is not made.
const std::vector<ToolRecipe>& workspaceToolRecipes();

} // namespace fendral::workspace
