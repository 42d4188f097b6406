#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace fendral::viewport {

class IGizmoAngleTarget;

// Which gizmo angle target is active, process-wide, and who wants to know. Listeners are
// called in registration order with the new target (possibly null); they may add or remove
// listeners while being called. GUI thread only; no lock.
class GizmoAngleTargetRegistry {
public:
    using Listener = std::function<void(IGizmoAngleTarget*)>;

    static GizmoAngleTargetRegistry& instance();

    GizmoAngleTargetRegistry() = default;
    GizmoAngleTargetRegistry(const GizmoAngleTargetRegistry&) = delete;
    GizmoAngleTargetRegistry& operator=(const GizmoAngleTargetRegistry&) = delete;

    IGizmoAngleTarget* activeTarget() const { return active_; }
    void setActiveTarget(IGizmoAngleTarget* target);
    // Clears the active target only when it is this one.
    void releaseTarget(IGizmoAngleTarget* target);

    std::int32_t addListener(Listener callback);
    void removeListener(std::int32_t id);

private:
    void notify();

    IGizmoAngleTarget* active_ = nullptr;
    std::vector<std::pair<std::int32_t, Listener>> listeners_;
    std::int32_t nextId_ = 0;
};

} // namespace fendral::viewport
