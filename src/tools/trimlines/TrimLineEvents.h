#pragma once

#include "workspace/ProductFlags.h"

#include <cstdint>
#include <string>
#include <vector>

// Requests of the crop page's trim-line section and what the trim-line handler answers, on
// the workspace bus. The loop and circle it hands to the crop are the crop's own requests.

namespace fendral::tools::trimlines {

// The workspace bootstrap chose the trim line of the new workspace's crop page.
struct TrimLineKindSelectedEvent {
    workspace::TrimLineKind kind = workspace::TrimLineKind::None;
};

struct TrimLinePickRefRequestedEvent {
    std::int32_t slot = 0;
};
struct TrimLineGenerateRequestedEvent { };
struct TrimLineToggleRequestedEvent { };
// The section's slider values in the order the selected strategy expects.
struct TrimLineParamsChangedEvent {
    std::vector<double> values;
};
struct TrimLineClearRequestedEvent { };

enum TrimLinePresence : std::int32_t {
    TrimLinePresenceUnchanged = 0,
    TrimLinePresenceCreated = 1,
    TrimLinePresenceRemoved = 2,
};

// After every user-visible outcome; statusKey is a translation key.
struct TrimLineReadyEvent {
    bool ok = false;
    std::string statusKey;
    std::int32_t presence = TrimLinePresenceUnchanged;
};

// Whenever the reference list may have changed.
struct TrimLineRefStateEvent {
    std::int32_t pickedCount = 0;
    std::int32_t requiredCount = 0;
    bool ready = false;
};

} // namespace fendral::tools::trimlines
