#include "workspace/ToolCreationPlan.h"

#include <atomic>

namespace fendral::workspace {

int nextOwnedHandlerKey()
{
    static std::atomic<int> next{0};
    return next++;
}

unsigned productGroupOf(const ProductFlags& flags)
{
    unsigned groups = 0;
    if (flags.generic)
        groups |= GroupGeneric;
    if (flags.lowerExtremity)
        groups |= GroupLowerExtremity;
    if (flags.upperExtremity)
        groups |= GroupUpperExtremity;
    if (flags.headSocketAnalyses)
        groups |= GroupHeadSocketAnalyses;
    if (flags.headSocketDesign)
        groups |= GroupHeadSocketDesign;
    if (flags.splint)
        groups |= GroupSplint;
    if (flags.afo)
        groups |= GroupAfo;
    if (flags.insoles)
        groups |= GroupInsoles;
    if (flags.scoliosis)
        groups |= GroupScoliosis;
    return groups;
}

} // namespace fendral::workspace
