/*
 * Gives the caller ownership of a fresh strategy and ignores the kind, so the result is never
 * null.
 */
#include "geometry/region/RegionDeformationStrategy.h"

namespace fendral::geometry::region {

std::unique_ptr<IRegionDeformationStrategy> makeRegionDeformationStrategy(int /*kind*/)
{
    return std::make_unique<NoOpRegionDeformationStrategy>();
}

} // namespace fendral::geometry::region
