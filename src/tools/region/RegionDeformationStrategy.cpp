/*
 * Hands out the same no-op strategy whatever kind is asked for.
 */
#include "tools/region/RegionDeformationStrategy.h"

namespace fendral::tools {

std::unique_ptr<IRegionDeformationStrategy> makeRegionDeformationStrategy(int /*kind*/)
{
    return std::make_unique<NoOpRegionDeformationStrategy>();
}

} // namespace fendral::tools
