#pragma once

#include <cstddef>

namespace fendral::tools {

// The sculpt page's region selection: show the region inside the closed loop, or drop the loop.
struct RegionSelectConfirmRequestedEvent { };
struct RegionSelectClearRequestedEvent { };

// The selection product's region step: add the region inside the closed loop to the selected
// regions and start the next loop.
struct RegionSelectAddRequestedEvent { };

// The selected regions changed: how many were added since the last clear or new scan, and how
// many cells of the working surface they hold together.
struct RegionSelectionChangedEvent {
    int regions = 0;
    std::size_t cells = 0;
};

} // namespace fendral::tools
