#pragma once

#include "app/bootstrap/WorkspaceWiring.h"
#include "core/events/EventBus.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

namespace fendral::app {

// The bus of the wiring, or the process-wide one when it has none.
inline core::EventBus* busOf(const WorkspaceWiring& wiring)
{
    return wiring.bus ? wiring.bus : core::globalEventBus().get();
}

inline workspace::Toolbox* toolboxOf(const WorkspaceWiring& wiring)
{
    return wiring.workspace ? wiring.workspace->toolbox() : nullptr;
}

inline bool hasStep(const WorkspaceWiring& wiring, const char* key)
{
    return wiring.workspace->stepKeys().contains(QLatin1String(key));
}

// The panel of the step key as the page type its family registered, or null.
template <typename Panel> Panel* panelOf(const WorkspaceWiring& wiring, const char* key)
{
    workspace::Toolbox* toolbox = toolboxOf(wiring);
    return toolbox ? toolbox->panelAs<Panel>(QLatin1String(key)) : nullptr;
}

// The bind of a binder that takes the page of its step key, the bus, and the workspace as
// owner and as connection context.
template <typename Binder, typename Panel, const char* StepKey> void bindPageOf(const WorkspaceWiring& wiring)
{
    Binder::bind(panelOf<Panel>(wiring, StepKey), busOf(wiring), wiring.workspace, wiring.workspace);
}

} // namespace fendral::app
