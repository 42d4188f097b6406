#pragma once

#include "tutorial/StepCompletionWatcher.h"

#include <vector>

namespace fendral::tutorial {

// Every family's tables of completion tokens in the order the watcher runs them: family after
// family as the program lists them, each family's tables as it lists them.
std::vector<StepCompletionWatcher::Registry> completionTokenRegistries();

} // namespace fendral::tutorial
