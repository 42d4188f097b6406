#pragma once

#include "workspace/ProductFlags.h"

namespace fendral::app {

// The workspace bootstrap chose the trim line of the new workspace's crop page (published
// for the helmet, leg and insole product groups only).
struct TrimLineKindSelectedEvent {
    workspace::TrimLineKind kind = workspace::TrimLineKind::None;
};

} // namespace fendral::app
