/*
 * Keeps one active target pointer for the process and tells the listeners when it changes. Setting
 * and releasing both end in notify(), and both return early when the pointer would stay the same,
 * so a repeated call causes no second round of callbacks.
 */
#include "viewport/GizmoAngleTargetRegistry.h"

#include <algorithm>

namespace fendral::viewport {

GizmoAngleTargetRegistry& GizmoAngleTargetRegistry::instance()
{
    // Never destroyed: tools release their targets during static destruction.
    static auto* registry = new GizmoAngleTargetRegistry;
    return *registry;
}

void GizmoAngleTargetRegistry::setActiveTarget(IGizmoAngleTarget* target)
{
    if (target == active_) {
        return;
    }
    active_ = target;
    notify();
}

void GizmoAngleTargetRegistry::releaseTarget(IGizmoAngleTarget* target)
{
    if (!active_ || active_ != target) {
        return;
    }
    active_ = nullptr;
    notify();
}

std::int32_t GizmoAngleTargetRegistry::addListener(Listener callback)
{
    // Ids count up from 0 and are not reused, so removing an id twice cannot hit a later listener.
    const std::int32_t id = nextId_++;
    listeners_.emplace_back(id, std::move(callback));
    return id;
}

void GizmoAngleTargetRegistry::removeListener(std::int32_t id)
{
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const std::pair<std::int32_t, Listener>& entry) { return entry.first == id; }),
                     listeners_.end());
}

void GizmoAngleTargetRegistry::notify()
{
    // The copy lets a callback change listeners_ without invalidating this loop. A listener added
    // during the round is first called in the next one.
    const auto snapshot = listeners_;
    IGizmoAngleTarget* target = active_;
    for (const auto& entry : snapshot) {
        if (entry.second) {
            entry.second(target);
        }
    }
}

} // namespace fendral::viewport
