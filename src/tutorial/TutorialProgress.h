#pragma once

namespace fendral::tutorial {

// Forgets every skipped and finished guided tour (global and per user) in the tutorial
// settings store so that the tours are offered again; returns how many progress groups
// were removed. GUI thread.
int resetAllTutorialProgress();

} // namespace fendral::tutorial
