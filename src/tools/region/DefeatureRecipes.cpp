/*
 * Pairs the defeature tool's id with its handler type in a one-entry list, using the shared region
 * recipe template.
 */
#include "tools/region/DefeatureRecipes.h"

#include "geometry/region/RegionToolIds.h"
#include "tools/region/DefeatureHandler.h"
#include "tools/region/RegionToolRecipe.h"

namespace fendral::tools {

std::vector<workspace::ToolRecipe> defeatureRecipes()
{
    return {regionToolRecipe<DefeatureHandler>(core::ToolDefeature)};
}

} // namespace fendral::tools
