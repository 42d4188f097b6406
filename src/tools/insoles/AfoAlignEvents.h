#pragma once

#include <string>

// Events of the AFO three-point alignment. The requests come from the AFO alignment page
// through its binder; the others are published by the AFO alignment handler.

namespace fendral::tools::insoles {

// Points: 0 first metatarsal head, 1 fifth metatarsal head, 2 heel.
struct AfoAlignPickPointRequestedEvent {
    int point = 0;
};
struct AfoAlignApplyRequestedEvent { };
struct AfoAlignClearRequestedEvent { };

// The point now awaiting a pick, -1 for none.
struct AfoAlignPendingEvent {
    int point = -1;
};
struct AfoAlignMarkerPlacedEvent {
    int point = -1;
};
struct AfoAlignStateChangedEvent {
    int placed = 0;
    int required = 3;
    bool ready = false;
    std::string message; // translated text or empty
};
struct AfoAlignAppliedEvent { };

} // namespace fendral::tools::insoles
