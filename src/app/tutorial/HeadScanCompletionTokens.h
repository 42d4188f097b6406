#pragma once

namespace fendral::tutorial {
class StepCompletionWatcher;

// The completion tokens of the head-scan tours, and the ones several products' tours share
// (mesh loaded, workflow step entered): one registerEvent per row, in order, then the two
// subscriptions that report several tokens per event (slice counts, workflow steps).
void registerHscDefaults(StepCompletionWatcher& watcher);

} // namespace fendral::tutorial
