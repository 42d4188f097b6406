#pragma once

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class HSDWorkspace;
} // namespace fendral::workspace

namespace fendral::app {

// The helmet workspace's timeline bar and the timeline's state: each CranialTimelineChangedEvent
// (published by CranialTimelineHandler, which keeps the patient's stored head scans and the
// designed scan's CVAI) becomes the bar's visit cards. Bus subscriptions have workspace lifetime
// and skip a bar that is gone. GUI thread only.
class CranialTimelineBinder {
public:
    // Nothing without a workspace or a bus.
    static void bind(workspace::HSDWorkspace* workspace, core::EventBus* bus);
};

} // namespace fendral::app
