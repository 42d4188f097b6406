#include "tools/shellfeatures/lid/LidStepRecipes.h"

#include "tools/shellfeatures/ShellCutRecipe.h"
#include "tools/shellfeatures/lid/HsdLidHandler.h"

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> lidStepRecipes()
{
    return {shellCutToolRecipe<HsdLidHandler>(core::ToolHsdLid)};
}

} // namespace fendral::tools::shellfeatures
