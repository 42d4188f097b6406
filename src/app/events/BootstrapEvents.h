#pragma once

#include "tools/trimlines/TrimLineEvents.h"

namespace fendral::app {

// The workspace bootstrap chose the trim line of the new workspace's crop page (published
// for the helmet, leg and insole product groups only); the trim-line handler listens.
using TrimLineKindSelectedEvent = tools::trimlines::TrimLineKindSelectedEvent;

} // namespace fendral::app
