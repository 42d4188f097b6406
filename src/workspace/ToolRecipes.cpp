#include "workspace/ToolRecipe.h"

namespace fendral::workspace {

const std::vector<ToolRecipe>& workspaceToolRecipes()
{
    // One entry per tool or handler; where and for which products it is made comes from
    // the creation plan, when it subscribes from the registration order.
    static const std::vector<ToolRecipe> recipes = {};
    return recipes;
}

} // namespace fendral::workspace
