#pragma once

namespace fendral::app {

// Published after a sculpt apply was recorded.
struct SculptApplyFinishedEvent { };

// Published after an alignment apply closed the active alignment tool.
struct AlignApplyFinishedEvent { };

} // namespace fendral::app
