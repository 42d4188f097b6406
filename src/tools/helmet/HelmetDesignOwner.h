#pragma once

#include "core/events/BusSubscriptions.h"
#include "tools/helmet/DesignSession.h"

#include <memory>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class ToolContainer;
} // namespace fendral::workspace

namespace fendral::tools::helmet {

// The helmet design of one workspace: its tool container owns it, so a workspace opened
// again starts with a fresh design. A file loaded as the working scan starts a design for
// that scan, and another current patient starts one for that patient; each announces
// HelmetDesignStatusChangedEvent so the pages show the fresh design. GUI thread only (the
// session itself may be read from any thread).
class HelmetDesignOwner {
public:
    explicit HelmetDesignOwner(core::EventBus* bus);
    HelmetDesignOwner(const HelmetDesignOwner&) = delete;
    HelmetDesignOwner& operator=(const HelmetDesignOwner&) = delete;

    // The first call subscribes; later calls do nothing.
    void subscribeToEvents();

    // Shared with the page wiring, which may hear a late click after the workspace's tools
    // are gone.
    const std::shared_ptr<session::DesignSession>& session() const { return session_; }

private:
    core::EventBus* bus_ = nullptr;
    std::shared_ptr<session::DesignSession> session_ = std::make_shared<session::DesignSession>();
    bool subscribed_ = false;
    core::BusSubscriptions subscriptions_;
};

// The helmet design of the workspace whose tools the container holds; null for a product
// without one.
std::shared_ptr<session::DesignSession> helmetDesignOf(const workspace::ToolContainer* tools);

} // namespace fendral::tools::helmet
