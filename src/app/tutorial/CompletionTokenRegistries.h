#pragma once

#include "tutorial/StepCompletionWatcher.h"

#include <vector>

namespace fendral::tutorial {

// The product tables of completion tokens: each one only calls registerEvent once per row,
// in order. A name the head-scan table or an earlier table holds is ignored in full, so
// the order below decides which qualifier a shared name reports.
void registerDesignToolEvents(StepCompletionWatcher& watcher);
void registerHsdEvents(StepCompletionWatcher& watcher);
void registerUpperExtremityEvents(StepCompletionWatcher& watcher);
void registerLowerExtremityEvents(StepCompletionWatcher& watcher);
void registerScoliosisEvents(StepCompletionWatcher& watcher);
void registerInsolesEvents(StepCompletionWatcher& watcher);

// Every table in the order the watcher runs them: the head-scan tokens first, then the
// design tools shared by several products, then the products.
std::vector<StepCompletionWatcher::Registry> completionTokenRegistries();

} // namespace fendral::tutorial
