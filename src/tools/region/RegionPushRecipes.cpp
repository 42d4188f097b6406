/*
 * Returns a one-entry recipe list that ties RegionPushHandler to the tool id core::ToolRegionPush
 * through the regionToolRecipe template.
 */
#include "tools/region/RegionPushRecipes.h"

#include "geometry/region/RegionToolIds.h"
#include "tools/region/RegionPushHandler.h"
#include "tools/region/RegionToolRecipe.h"

namespace fendral::tools {

std::vector<workspace::ToolRecipe> regionPushRecipes()
{
    return {regionToolRecipe<RegionPushHandler>(core::ToolRegionPush)};
}

} // namespace fendral::tools
