/*
 * Builds a scoliosis panel and its handler around a torso made in code, ready for tests to click
 * and inspect. The panel and the handler talk through the shared bus, and the handler also works
 * on the workspace's mesh module and scene and on the command history. The fixture owns all of
 * these parts, so it must outlive any pointer a test takes from it.
 */
#pragma once

// The scoliosis clinical panel, its wiring and the real handler on one bus and an upright
// code-built torso as the working mesh.
#include "app/connections/ScoliosisConnectionBinder.h"
#include "core/commands/CommandManager.h"
#include "mesh/commands/CommandTestSupport.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"

#include <memory>

namespace fendral::test {

struct ScoliosisWiredPanel {
    static bool app()
    {
        guiApp();
        return true;
    }
    // Must stay the first member: Qt needs its application object before the panel, a widget, can
    // be built.
    bool appReady = app();
    commandtest::TestBus events;
    commandtest::Workspace workspace{scoliosis::fixture::buildTorso(scoliosis::fixture::TorsoShape{}),
                                     events.bus.get()};
    core::CommandManager history{events.bus.get()};
    std::unique_ptr<scoliosis::ui::ScoliosisClinicalPanel> panel =
        std::make_unique<scoliosis::ui::ScoliosisClinicalPanel>();
    // Declared last and so destroyed first, while the bus, history and workspace it points to
    // still exist. It is created in the constructor body because its dependencies have to be
    // collected first.
    std::unique_ptr<scoliosis::ScoliosisHandler> handler;

    ScoliosisWiredPanel()
    {
        scoliosis::ScoliosisHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        handler = std::make_unique<scoliosis::ScoliosisHandler>(deps);
        handler->subscribeEvents();
        app::ScoliosisConnectionBinder::bind(panel.get(), events.bus.get(), nullptr);
    }
};

} // namespace fendral::test
