#pragma once

namespace fendral::tutorial {
class StepCompletionWatcher;

// The families' tables of completion tokens (FamilyRegistration::completionTokens): each one only
// calls registerEvent once per row, in order, and a name an earlier table holds is ignored in
// full, so the order of the families decides which qualifier a shared name reports.

// The head-scan tours' tokens, and the ones several products' tours share (mesh loaded,
// workflow step entered): one registerEvent per row, in order, then the two subscriptions that
// report several tokens per event (slice counts, workflow steps).
void registerHscDefaults(StepCompletionWatcher& watcher);
// The design tools several products share: crop, finger rotation, sculpt, holes, the foot's
// alignment, toe cap, mold and volume.
void registerDesignToolEvents(StepCompletionWatcher& watcher);
void registerSplintEvents(StepCompletionWatcher& watcher);
void registerHsdEvents(StepCompletionWatcher& watcher);
void registerUpperExtremityEvents(StepCompletionWatcher& watcher);
void registerLowerExtremityEvents(StepCompletionWatcher& watcher);
void registerScoliosisEvents(StepCompletionWatcher& watcher);
void registerInsolesEvents(StepCompletionWatcher& watcher);

} // namespace fendral::tutorial
