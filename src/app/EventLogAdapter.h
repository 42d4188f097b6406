#pragma once

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::app {

// Turns bus events into named log events for the logging hub: sign-in ("user_login_success",
// "user_login_failed"), sign-out ("user_logout_requested"), "workspace_selected",
// "tool_changed", "mesh_interaction" (debug) and the mesh upload steps. Scan file names and
// paths may carry a patient's name, so uploads are logged with "file_id", a short hash of
// the file name, and the content hash; never the name, the path or the storage address.
//
// The subscriptions have workspace lifetime: call subscribeEventLog again after every
// workspace build. The handlers capture nothing. GUI thread.
void subscribeEventLog(core::EventBus* bus);

} // namespace fendral::app
