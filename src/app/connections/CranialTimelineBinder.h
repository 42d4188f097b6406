#pragma once

#include <memory>
#include <string>

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class HSDWorkspace;
} // namespace fendral::workspace

namespace fendral::tools::helmet::session {
class DesignSession;
} // namespace fendral::tools::helmet::session

namespace fendral::app {

// The helmet workspace's timeline bar and the patient's stored head scans: one visit card per
// scan the storage service lists for the patient (asked at binding, when the patient changes
// and after each upload for the patient), the card of the scan just stored for this design
// filled in and showing the CVAI the cranial step measured on it (not once the target,
// committed, is what the step measures). Without a real patient (none, the developer id or a
// training case) the bar stays empty. Bus subscriptions have workspace lifetime and skip a
// bar that is gone. GUI thread only.
class CranialTimelineBinder {
public:
    // Nothing without a workspace or a bus; design may be null.
    static void bind(workspace::HSDWorkspace* workspace, core::EventBus* bus, const std::string& patientId,
                     std::shared_ptr<tools::helmet::session::DesignSession> design);
};

} // namespace fendral::app
