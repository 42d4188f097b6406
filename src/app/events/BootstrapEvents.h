#pragma once

#include "workspace/ProductFlags.h"

namespace fendral {

// The workspace bootstrap chose the trim line of the new workspace's crop page (published
// for the helmet, leg and insole product groups only).
struct TrimLineKindSelectedEvent {
    TrimLineKind kind = TrimLineKind::None;
};

} // namespace fendral
