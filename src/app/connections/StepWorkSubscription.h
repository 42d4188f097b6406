#pragma once

#include "core/events/EventBus.h"
#include "workspace/WorkspaceModel.h"

#include <QPointer>

namespace fendral::app {

// Subscribes apply(model, event) to Event on bus for a step-work binder: the subscription has
// the bus's lifetime and reaches the workspace's step model only while it exists.
template <typename Event, typename Apply>
void onStepWorkEvent(core::EventBus* bus, const QPointer<workspace::WorkspaceModel>& model, Apply apply)
{
    bus->subscribe<Event>([model, apply](Event& event) {
        if (model)
            apply(*model, event);
    });
}

} // namespace fendral::app
