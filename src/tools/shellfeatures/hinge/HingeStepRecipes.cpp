#include "tools/shellfeatures/hinge/HingeStepRecipes.h"

#include "tools/shellfeatures/ShellCutRecipe.h"
#include "tools/shellfeatures/hinge/HsdHingeHandler.h"

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> hingeStepRecipes()
{
    return {shellCutToolRecipe<HsdHingeHandler>(core::ToolHsdHinge)};
}

} // namespace fendral::tools::shellfeatures
