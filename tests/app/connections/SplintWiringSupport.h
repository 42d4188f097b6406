#pragma once

#include "core/commands/CommandManager.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/region/RegionToolDeps.h"

#include <vtkPolyData.h>

namespace splint_wiring {

// A working mesh on a private bus with a command manager, and the dependency record a splint
// handler takes (no view, no dispatcher: workers run inside the request).
struct WiredWorkspace {
    commandtest::TestBus testBus;
    commandtest::Workspace workspace;
    fendral::core::CommandManager manager{testBus.bus.get()};

    explicit WiredWorkspace(vtkSmartPointer<vtkPolyData> surface)
        : workspace(std::move(surface), testBus.bus.get())
    { }
    fendral::tools::RegionToolDeps deps()
    {
        fendral::tools::RegionToolDeps d;
        d.meshModule = &workspace.module;
        d.eventBus = testBus.bus.get();
        d.commandManager = &manager;
        d.sceneView = &workspace.scene;
        return d;
    }
};

} // namespace splint_wiring
