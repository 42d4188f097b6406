#pragma once

namespace fendral::app {

// Published after a sculpt apply was recorded.
struct SculptApplyFinishedEvent { };

// The sculpt page's region selection: take the selected region, or drop it.
struct RegionSelectConfirmRequestedEvent { };
struct RegionSelectClearRequestedEvent { };

} // namespace fendral::app
