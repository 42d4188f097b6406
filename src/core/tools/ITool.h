#pragma once

namespace fendral::core {

class EventBus;

// Interface of every tool and handler that the active-tool switch turns on and off.
// The switch calls activate() then onActivated(bus) when a tool becomes active, and
// onDeactivated(bus) then deactivate() when it stops being active.
class ITool {
public:
    virtual ~ITool() = default;

    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void execute() { }
    virtual bool isActive() const { return false; }

    virtual void onActivated(EventBus* /*bus*/) { }
    virtual void onDeactivated(EventBus* /*bus*/) { }
};

} // namespace fendral::core
