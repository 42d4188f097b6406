#pragma once

#include "workspace/FlangeProfileConfig.h"
#include "workspace/piechart/EdgeRegion.h"

#include <vector>

// Requests of the flange page, forwarded by its binder to the flange tool.

namespace fendral::workspace {

struct SelectFlangeEdgesRequestedEvent { };
struct ApplyFlangeRequestedEvent { };

// The page's regions and profile settings after a change (debounced).
struct FlangeRegionChangedEvent {
    std::vector<EdgeRegion> regions;
    FlangeProfileConfig settings;
};

} // namespace fendral::workspace
