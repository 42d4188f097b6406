#pragma once

namespace fendral::tools {

// The sculpt page's region selection: show the region inside the closed loop, or drop the loop.
struct RegionSelectConfirmRequestedEvent { };
struct RegionSelectClearRequestedEvent { };

} // namespace fendral::tools
