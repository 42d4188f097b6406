#pragma once

namespace fendral::app {

// Published after a sculpt apply was recorded.
struct SculptApplyFinishedEvent { };

} // namespace fendral::app
